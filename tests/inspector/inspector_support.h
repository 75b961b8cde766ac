// inspector_support.h - what the inspector's tests share: two box classes and
// an object class whose attributes carry the inspector's metadata, patchers
// made the way the program makes them, and a table box over boxes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inspector/inspectorwindow.h"
#include "inspector/jinspector_internal.h"
#include "kro/jpatcher.h"

namespace kro_test {

// Classes: "insp_box" and "insp_other" (user-interface boxes) and "insp_obj"
// (an object made by an object box). Their attributes:
//   gain   float64  label "Gain", category "Behavior", order 1 (all three)
//   level  long     label "Level", category "Behavior", order 2 (insp_box, insp_obj)
//   shade  float64[4] style "rgba", category "Appearance" (insp_box)
//   name   symbol   label "Name", "unique" (insp_box, insp_other)
//   secret long     invisible (insp_box)
// and the box attributes every box has.
void inspector_test_classes();

class InspectorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A box of class cls (or an object box with text when cls is "newobj") at (x, y).
    t_object *box(const char *cls, double x = 10, double y = 100, const char *text = nullptr);
    // The table box over objs (object atoms) in its own window patcher.
    t_jinspector *table(std::vector<t_object *> objs, bool boxtarget = true);
    // The rows as "level:name" in table order (o: object level, b: box level).
    std::vector<std::string> rows(t_jinspector *t);
    // A cell's text.
    std::string text(t_jinspector *t, const char *col, t_attreditor *row);
    // The number of undo steps of the patcher, and the top step's name and size.
    kro_int undosteps();
    std::string topname();
    kro_int topsize();

    t_object *patcher = nullptr;   // the document
    t_object *owner = nullptr;     // a stand-in window owner
    t_object *window = nullptr;    // the table's window patcher
};

}  // namespace kro_test
