# jconfig_boolean.cmake - installs libjpeg's Windows jconfig.h with its
# "boolean" (unsigned char, as the library was built) always declared, so a
# user that includes jpeglib.h inside a namespace after windows.h gets the
# name there too (JUCE does). Run with -DIN=<built jconfig.h> -DOUT=<copy>.
file(READ ${IN} text)
string(REPLACE "#ifndef __RPCNDR_H__            /* don't conflict if rpcndr.h already read */\ntypedef unsigned char boolean;\n#endif"
               "typedef unsigned char boolean;" text "${text}")
file(WRITE ${OUT} "${text}")
