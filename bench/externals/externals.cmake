# externals.cmake - the externals of the benchmarks (bench_external.cpp),
# built into <build>/bench_externals, and the program's own copy of the
# compared loops. Included from the top CMakeLists.txt when KRO_BENCH is on.
set(KRO_BENCH_EXTERNALS ${PROJECT_BINARY_DIR}/bench_externals)
foreach(name benchloops tiny xmlpages)
  add_library(bench_ext_${name} MODULE ${PROJECT_SOURCE_DIR}/bench/externals/${name}.c)
  target_link_libraries(bench_ext_${name} PRIVATE kroapi)
  target_compile_options(bench_ext_${name} PRIVATE ${KRO_WARNINGS})
  set_target_properties(bench_ext_${name} PROPERTIES PREFIX "" SUFFIX ".qzo" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${KRO_BENCH_EXTERNALS})
  add_dependencies(kro_bench bench_ext_${name})
endforeach()
target_compile_definitions(bench_ext_benchloops PRIVATE BENCHLOOP_PREFIX=benchext_ BENCHLOOP_EXTERNAL)
target_sources(kro_bench PRIVATE ${PROJECT_SOURCE_DIR}/bench/externals/benchloops_program.c)
# The program's copy includes the whole interface ("kro.h"), as the externals do.
target_include_directories(kro_bench PRIVATE ${PROJECT_SOURCE_DIR}/include)
target_compile_definitions(kro_bench PRIVATE KRO_BENCH_EXTERNALS_DIR="${KRO_BENCH_EXTERNALS}"
  KRO_BENCH_BINDINGLIST="${KROAPI_LIST}" KROAPI_SONAME="${KROAPI_SONAME}")
