# The rooms of src/, each a static library kro_<room> (docs/architecture.md).
#
# A room sees its own headers and those of the rooms it links, nothing else:
#   include/<room>/kro/*.h   the room's part of the interface of externals
#   src/<room>/*.h           the room's headers for the rooms above it, reached
#                            as "<room>/name.h" through a folder of the build
#                            (rooms/<room>/) that holds only that room
# so that including a header of a higher room fails to compile. From the
# ground up (rooms on one line may include each other):
#   platform, kernel, obex | settings | files | graphics | patcher |
#   objects, midi | shell | editor | inspector, reference | app
# settings and files stand side by side: each sees the ground floor only.

set(KRO_ROOMS platform kernel obex settings files graphics patcher objects midi
    shell editor inspector reference app)
# The rooms each room links directly (the ones further down come with them).
set(KRO_ROOM_LINKS_platform kernel obex)
set(KRO_ROOM_LINKS_kernel platform obex)
set(KRO_ROOM_LINKS_obex platform kernel)
set(KRO_ROOM_LINKS_settings kernel)
set(KRO_ROOM_LINKS_files kernel)
set(KRO_ROOM_LINKS_graphics settings files)
set(KRO_ROOM_LINKS_patcher graphics)
set(KRO_ROOM_LINKS_objects patcher midi)
set(KRO_ROOM_LINKS_midi patcher objects)
set(KRO_ROOM_LINKS_shell objects midi)
set(KRO_ROOM_LINKS_editor shell)
set(KRO_ROOM_LINKS_inspector editor reference)
set(KRO_ROOM_LINKS_reference editor inspector)
set(KRO_ROOM_LINKS_app inspector reference)

# Every room's public header folder: what the interface of externals is made of.
set(KRO_PUBLIC_INCLUDE_DIRS)
foreach(room ${KRO_ROOMS})
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/include/${room})
    list(APPEND KRO_PUBLIC_INCLUDE_DIRS ${PROJECT_SOURCE_DIR}/include/${room})
  endif()
endforeach()

# kro_room_includes(<target> <room> <scope>): the room's own two header folders.
function(kro_room_includes target room scope)
  set(view ${PROJECT_BINARY_DIR}/rooms/${room})
  if(NOT EXISTS ${view}/${room})
    file(MAKE_DIRECTORY ${view})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${room} ${view}/${room} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${view})
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/include/${room})
    target_include_directories(${target} ${scope} ${PROJECT_SOURCE_DIR}/include/${room})
  endif()
endfunction()

# kro_room_closure(<out> <room>): the room and every room below it.
function(kro_room_closure out room)
  set(seen ${room})
  set(todo ${room})
  while(todo)
    list(POP_FRONT todo r)
    foreach(below ${KRO_ROOM_LINKS_${r}})
      if(NOT below IN_LIST seen)
        list(APPEND seen ${below})
        list(APPEND todo ${below})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# kro_room_view(<target> <scope> <room>): the header folders of the room and of
# every room below it, for a target built outside the rooms' own libraries
# (the Windows configuration groups several rooms into one library).
function(kro_room_view target scope room)
  kro_room_closure(rooms ${room})
  foreach(r ${rooms})
    kro_room_includes(${target} ${r} ${scope})
  endforeach()
endfunction()
