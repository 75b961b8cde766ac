// dataview_support.h - a test client of the table view model and a component
// that records what the model tells it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "shell/jdataview_internal.h"

namespace kro_test {

// One row of the test client: its text per column name and a number.
struct TestRow {
    std::map<std::string, std::string> texts;  // column name -> cell text
    float value = 0;                           // "getcellvalue" of every column
    t_object *object = nullptr;                // "getrowobject"; not owned
};

// What the test client heard, in order: "message column rowtext ...".
extern std::vector<std::string> g_client_heard;

// The test client: an object of class "jdvtestclient" that answers
// "getcelltext" from its rows' texts, "getrowobject" from their objects, and,
// when asked to, "getcellvalue",
// "getcelltextlength", "selected", "selectedrow" and a value message
// "setvalue" with "begin"/"end". Free with object_free.
struct TestClientOptions {
    bool values = false;      // answers "getcellvalue"
    bool textlength = false;  // answers "getcelltextlength" with textlength_answer
    kro_int textlength_answer = 0;
};
t_object *testclient_new(const TestClientOptions &options = {});

// A component that keeps a selection and a header (the model's columns at
// set-up) and records every notification name.
class RecordingComponent : public JDataViewComponent {
public:
    explicit RecordingComponent(t_jdataview *dv) : dv_(dv) {}
    std::vector<std::string> heard;      // notification names
    std::vector<kro_int> selection;      // selected rows, ascending
    std::vector<kro_int> header;         // column ids
    std::map<kro_int, kro_int> widths;   // id -> width
    t_object *view = nullptr;
    kro_int sortcolumn = 0;

    void patchervis(t_object *pv) override { view = pv; }
    void patcherinvis() override { view = nullptr; }
    t_object *patcherView() const override { return view; }
    void handleNotification(const t_jdv_notifier &n) override;
    std::vector<kro_int> selectedRows() const override { return selection; }
    void selectRange(kro_int first, kro_int last) override;
    std::vector<kro_int> headerColumns() const override { return header; }
    kro_int headerWidth(kro_int id) const override;
    kro_int sortColumn() const override { return sortcolumn; }
    void setScrollVisible(bool, bool) override {}
    void setScrollRange(bool, double, double) override {}
    bool getScrollValues(bool, double *, double *, double *, double *) const override { return false; }
    void forceCellVisible(kro_int, kro_int) override { heard.push_back("forcecellvisible"); }
    void deferredSetup() override {}
    void cellEditorCommand(int) override {}
    bool cellEditorHasSelection(bool) const override { return false; }
    size_t count(const std::string &name) const;

private:
    t_jdataview *dv_;
};

}  // namespace kro_test
