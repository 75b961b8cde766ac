// nestedpatchers.h - a document two levels deep: a top patcher holding
// "p outer", which holds "p inner" (for the tests of the parents menu).
#pragma once

namespace kro_test {

inline const char *const kNestedPatchers = R"({"patcher":{"fileversion":1,"rect":[100,120,300,200],"boxes":[
  {"box":{"id":"obj-1","kroclass":"newobj","text":"p outer","numinlets":0,"numoutlets":0,
          "patching_rect":[20,20,60,22],
          "patcher":{"fileversion":1,"rect":[300,300,200,150],"boxes":[
            {"box":{"id":"obj-1","kroclass":"newobj","text":"p inner","numinlets":0,"numoutlets":0,
                    "patching_rect":[10,10,60,22],
                    "patcher":{"fileversion":1,"rect":[400,400,200,150],"boxes":[],"lines":[]}}}],
            "lines":[]}}}],"lines":[]}})";

}  // namespace kro_test
