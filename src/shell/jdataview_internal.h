// jdataview_internal.h - the records behind t_jdataview and t_jcolumn, and
// what the model needs of a table component.
//
// The model keeps its state in a C++ record (JDataViewModel) that the object
// owns; columns are plain records. A component is anything that implements
// JDataViewComponent: the JUCE table (datavieweditor.cpp) or a test recorder.
// Components are made through one factory that tests
// may replace; without a factory jdataview_patchervis makes none.
// Main thread only.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kro/indexmap.h"
#include "kro/jdataview.h"
#include "kro/qelem.h"

struct _jcolumn {
    t_object c_ob;                 // object header
    t_symbol *name;                // key in messages to the client; the empty symbol at first
    t_jdataview *dataview;         // the owning model; not owned
    kro_int id;                    // unique in the process, never reused
    kro_int width;                 // pixels, 50
    kro_int maxwidth;              // 100
    kro_int minwidth;              // 50
    char autosize;                 // stored only
    t_symbol *label;               // header text
    t_symbol *customsort;          // comparison method's name, or null
    char overridesort;             // the client sorts the rows itself in "sortdata"
    t_symbol *custompaint;         // paint message, or null
    t_symbol *valuemsg;            // sets a cell's value, or null
    t_symbol *beginchangemsg;      // or null
    t_symbol *endchangemsg;        // or null
    t_symbol *rowcomponentmsg;     // asks a cell's component type, or null
    t_symbol *menumsg;             // column menu, or null
    t_symbol *menuresultmsg;       // or null
    char sortable;                 // 1
    kro_int initiallysorted;       // 0
    kro_int sortdirection;         // 1 forwards, 0 backwards
    kro_int component;             // component type without a row component message
    char hideable;
    char hidden;
    char numeric;                  // numeric sort
    char draggable;                // 1
    char casesensitive;            // textual sort
    void *reference;               // the client's; not owned
    double indentspacing;          // pixels per indent level
    t_symbol *insertbefore;        // name of the column this one was inserted before, or null
    t_symbol *cellcluemsg;         // or null
    t_symbol *celltextcolormsg;    // or null
    t_symbol *celltextstylemsg;    // or null
};

// What the model asks of one table component. Row numbers are display
// indexes of the model's rows.
class JDataViewComponent {
public:
    virtual ~JDataViewComponent() = default;
    // Remembers the patcher view; makes the font, the table and the header.
    virtual void patchervis(t_object *patcherview) = 0;
    // The view goes away: the component stops talking to the model.
    virtual void patcherinvis() = 0;
    virtual t_object *patcherView() const = 0;
    // The toolkit component a patcher view shows over the client's box (a
    // juce::Component), or null for components that are none; and whether
    // a view holds (and will delete) it.
    virtual void *toolkitComponent() { return nullptr; }
    virtual bool isHeld() const { return false; }
    virtual void handleNotification(const t_jdv_notifier &n) = 0;
    // Selected rows, ascending.
    virtual std::vector<kro_int> selectedRows() const = 0;
    // Selects rows first..last (last < first: none); with only one row,
    // scrolls it on screen.
    virtual void selectRange(kro_int first, kro_int last) = 0;
    // Column ids in header order, hidden columns included; empty before set-up.
    virtual std::vector<kro_int> headerColumns() const = 0;
    // Current width of a header column, 0 while hidden.
    virtual kro_int headerWidth(kro_int id) const = 0;
    // The header's sort column id, 0 when none.
    virtual kro_int sortColumn() const = 0;
    // Scroll bars: visibility; current range; limits and range (false when
    // the component has no such bar).
    virtual void setScrollVisible(bool vertical, bool horizontal) = 0;
    virtual void setScrollRange(bool horizontal, double start, double size) = 0;
    virtual bool getScrollValues(bool horizontal, double *min, double *max, double *start, double *size) const = 0;
    // Scrolls the row, then the column on screen.
    virtual void forceCellVisible(kro_int row, kro_int columnid) = 0;
    // The deferred set-up: follows the view's canvas and takes its size.
    virtual void deferredSetup() = 0;
    // The text editor of the cell being edited: 0 cut, 1 copy, 2 paste, 3 clear.
    virtual void cellEditorCommand(int command) = 0;
    // Whether an editor is open (pasting) or has selected text (otherwise).
    virtual bool cellEditorHasSelection(bool pasting) const = 0;
};

// The model's state; the object owns it.
struct JDataViewModel {
    std::vector<JDataViewComponent *> components;   // list order; not owned
    std::vector<JDataViewComponent *> owned;        // components no view took; owned
    t_object *client = nullptr;                     // not owned
    std::unordered_map<t_symbol *, t_jcolumn *> byname;  // references
    std::unordered_map<kro_int, t_jcolumn *> byid;        // references
    std::vector<t_jcolumn *> columns;               // insertion order; owned
    t_indexmap *rows = nullptr;                     // display order; owned (not the references)
    double rowheight = 18;
    char autoheight = 1;
    t_jrgba rowcolor1{1, 1, 1, 1};
    t_jrgba rowcolor2{0.95, 0.95, 0.95, 1};
    t_jrgba selectcolor{0, 0, 0, 0};
    t_jrgba bordercolor{0, 0, 0, 0};
    char bordercolorset = 0;
    char canselectmultiple = 0;
    char cancopy = 0;
    char canpaste = 0;
    kro_int inset = 1;
    char autosizeright = 0;
    char autosizebottom = 0;
    char dragenabled = 0;
    t_symbol *fontname = nullptr;
    double fontsize = 14;
    t_symbol *headercluemsg = nullptr;
    char autosizerightcolumn = 0;
    char customselectcolor = 0;
    t_qelem *redraw = nullptr;                      // owned; notifies "cellschanged"
    double headerheight = 22;
    char drawgrid = 1;
    kro_int rowinsettop = 0, rowinsetbottom = 0;
    kro_int borderthickness = 0;
    char keyfocusable = 1;
    char deletekey = 0;
    char usegradient = 0;
    char inchange = 0;
    char hscroll = 1, vscroll = 1;
    char scrollset = 0;
    char overridefocus = 0;
    char usesystemfont = 1;
    t_jcolumn *searchcolumn = nullptr;
    t_jcolumn *returnkeycolumn = nullptr;
    std::vector<std::pair<std::string, void *>> typeahead;  // cache: upper-cased text, row
    bool typeaheadbuilt = false;
    char usecharheight = 0;
    int holdrows = 0;               // nesting of jdataview_holdrownotifications
    bool heldcount = false;         // a "numrowschanged" waits
    bool heldshow = false;          // a "showrow" waits, for heldshowrow
    void *heldshowrow = nullptr;    // not owned
};

struct _jdataview {
    t_object d_ob;          // object header
    JDataViewModel *m;      // owned; made by jdataview_new
};

// Makes the component of a model for a patcher view; null refuses.
using t_jdataview_factory = JDataViewComponent *(*)(t_jdataview *dv);
// Installs the factory (null: no components are made). Main thread. The
// JUCE table (dataviewcomponent_new, datavieweditor.cpp) is the default.
void jdataview_setcomponentfactory(t_jdataview_factory factory);
JDataViewComponent *dataviewcomponent_new(t_jdataview *dv);

// Adds / removes a component made elsewhere (tests): it hears every
// notification from now on. The model does not own it.
void jdataview_attachcomponent(t_jdataview *dv, JDataViewComponent *c);
void jdataview_detachcomponent(t_jdataview *dv, JDataViewComponent *c);
// The components in list order.
std::vector<JDataViewComponent *> jdataview_components(t_jdataview *dv);
// While held (calls nest), "numrowschanged" and "showrow" wait and come out
// as one of each, the count first and the last row to show: when the hold
// ends, or before any other notification. For a run of row additions on the
// main thread, where nothing is painted in between.
void jdataview_holdrownotifications(t_jdataview *dv, bool hold);
// Runs the pending redraw at once (tests; the queue element does the same).
void jdataview_runredraw(t_jdataview *dv);
// The model's row height as stored (float64).
double jdataview_getrowheight(t_jdataview *dv);
// Whether a cell change is open.
kro_int jdataview_inchange(t_jdataview *dv);

// The font panel and its font lists, a higher room's, which the font cells'
// menu and "Show Fonts" reach through this table; the application installs
// it at start-up (tests the same way). A null member does nothing: no panel
// is shown and the lists read as empty. Main thread.
struct _dictionary;
struct t_dataview_fontpanel {
    t_object *(*getinstance)(void);             // the one panel, made on first use; null when it cannot be
    void (*addrecent)(t_symbol *name);          // appends the name to the recently used fonts
    void (*addfavorite)(t_symbol *name);        // appends the name to the favourite fonts
    struct _dictionary *(*getrecent)(void);     // the recently used fonts: name -> empty symbol
    struct _dictionary *(*getfavorites)(void);  // the favourite fonts, the same
};
// Installs the table (copied); null restores the empty one.
void jdataview_setfontpanel(const t_dataview_fontpanel *hooks);
const t_dataview_fontpanel &jdataview_fontpanel(void);
