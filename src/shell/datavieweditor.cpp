// datavieweditor.cpp - DataViewComponent: the JUCE table of a table view model
// in one patcher view, and DataViewTable, the list box with the callbacks it
// needs beyond the toolkit's.
//
// Invariants: table row i is the model's row at index i and header column ids
// are the model's column ids; operations that need the table do nothing
// before patchervis made it. Main thread only.
#include "shell/datavieweditor.h"

#include <algorithm>
#include <cstring>

#include "kro/atom.h"
#include "kro/atomtext.h"
#include "kro/attrcalls.h"
#include "kro/console.h"
#include "kro/jdrag.h"
#include "kro/jdraw.h"
#include "kro/jpatcher_accessors.h"
#include "kro/jpatcherview.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/preferences.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "graphics/fontfamily.h"
#include "patcher/viewgraphicshooks.h"
#include "shell/lookandfeel.h"
#include "kernel/symname.h"
#include "graphics/jdraw_internal.h"

namespace {

// Turns a model colour with parts from 0 to 1 into a toolkit colour.
juce::Colour colour_of(const t_jrgba &c)
{
    return juce::Colour::fromFloatRGBA(float(c.red), float(c.green), float(c.blue), float(c.alpha));
}

// Used for the cells in paintCell and for the empty area below the rows in paintBackground, so the
// column lines run on without a break.
const juce::Colour k_gridcolour = juce::Colours::black.withAlpha(0.2f);

}  // namespace

// The three calls that run a modal loop for a cell: a menu, the colour picker and a text window.
// They are reached through one table held by reference, so a caller can put other functions in
// their place. The menu gives 0 when it is dismissed.
DataViewRunners &dataview_runners()
{
    static DataViewRunners runners{
        [](juce::PopupMenu &menu, juce::Rectangle<int> area) {
            return menu.showMenu(juce::PopupMenu::Options().withTargetScreenArea(area));
        },
        [](juce::ColourSelector &selector, juce::Component &cell) {
            // CallOutBox is drawn with see-through edges and needs translucent windows; where the
            // desktop has none, PlainCallOut takes its place. Either box lives on the stack and is
            // gone before the caller's selector.
            if (juce::Desktop::canUseSemiTransparentWindows()) {
                juce::CallOutBox box(selector, cell.getScreenBounds(), nullptr);
                box.runModalLoop();
            } else {
                PlainCallOut box(selector, cell.getScreenBounds());
                box.runModalLoop();
            }
        },
        [](juce::Component *parent, juce::String *text, const juce::String &caption) {
            juce::AlertWindow w(caption, {}, juce::MessageBoxIconType::NoIcon, parent);
            w.addTextEditor("text", *text);
            if (auto *e = w.getTextEditor("text")) {
                e->setMultiLine(true);
                e->setReturnKeyStartsNewLine(true);
            }
            w.addButton("OK", 1);
            w.addButton("Cancel", 0);
            // Only OK writes the text back; after Cancel the caller's string is as before and
            // false is returned.
            if (w.runModalLoop() != 1)
                return false;
            *text = w.getTextEditorContents("text");
            return true;
        }};
    return runners;
}

//==============================================================================
// PlainCallOut

PlainCallOut::PlainCallOut(juce::Component &content, juce::Rectangle<int> target) : content_(content)
{
    setOpaque(true);
    setWantsKeyboardFocus(true);
    addAndMakeVisible(content_);
    // Leaves a one-pixel border around the content, which paint outlines in grey: a selector of
    // 300 by 280 gives a window of 302 by 282.
    content_.setTopLeftPosition(1, 1);
    const juce::Point<int> size(content_.getWidth() + 2, content_.getHeight() + 2);
    const juce::Displays &displays = juce::Desktop::getInstance().getDisplays();
    const juce::Displays::Display *display = displays.getDisplayForRect(target);
    setBounds(placeBeside(size, target, display ? display->userArea : juce::Rectangle<int>(0, 0, 1 << 16, 1 << 16)));
    if (displays.getPrimaryDisplay() == nullptr)
        return;  // no display: nothing to show it on
    addToDesktop(juce::ComponentPeer::windowIsTemporary);
    setVisible(true);
    // The window needs the focus for Escape to reach keyPressed.
    grabKeyboardFocus();
}

// The content belongs to the caller and is only detached, not deleted.
PlainCallOut::~PlainCallOut() { removeChildComponent(&content_); }

juce::Rectangle<int> PlainCallOut::placeBeside(juce::Point<int> size, juce::Rectangle<int> target,
                                               juce::Rectangle<int> area)
{
    // Places the window to the right of the target, or to the left if it would cross the right
    // edge of the area, and then pushes it inside. With a target from x = 100 to 200 and a window
    // 302 wide, x is 202; if the area ends at 400, x becomes -204 and is then moved to the area's
    // left edge.
    juce::Rectangle<int> r(target.getRight() + 2, target.getY(), size.x, size.y);
    if (r.getRight() > area.getRight())
        r.setX(target.getX() - 2 - size.x);
    return r.constrainedWithin(area);
}

void PlainCallOut::paint(juce::Graphics &g)
{
    g.fillAll(content_.findColour(juce::ColourSelector::backgroundColourId).withAlpha(1.0f));
    g.setColour(juce::Colours::grey);
    g.drawRect(getLocalBounds(), 1);
}

bool PlainCallOut::keyPressed(const juce::KeyPress &key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;
    exitModalState(0);
    return true;
}

// A click outside closes the window, as Escape does; both end the modal loop that the picker call
// is waiting in.
void PlainCallOut::inputAttemptWhenModal() { exitModalState(0); }

JDataViewComponent *dataviewcomponent_new(t_jdataview *dv) { return new DataViewComponent(dv); }

//==============================================================================
// DataViewTable

DataViewTable::DataViewTable(DataViewComponent &owner) : juce::TableListBox({}, &owner), owner_(owner)
{
    // The list and its viewport stay transparent: the bands of the
    // background show where rows do not cover it.
    setColour(juce::ListBox::backgroundColourId, juce::Colours::transparentBlack);
    // Listens to its own children, so mouseMove also hears movement over rows and cells, which
    // cover most of the table.
    addMouseListener(this, true);
}

DataViewTable::~DataViewTable() { removeMouseListener(this); }

// Keys are offered in order: the toolkit's list first, for arrows, return and delete, then the
// search by typing. If the owner ignores keys, false lets them pass on to the parent.
bool DataViewTable::keyPressed(const juce::KeyPress &key)
{
    if (owner_.ignoreAllKeyPresses())
        return false;
    if (juce::TableListBox::keyPressed(key))
        return true;
    return owner_.otherKeyPressed(key);
}

void DataViewTable::paint(juce::Graphics &g)
{
    juce::TableListBox::paint(g);
    auto *vp = getViewport();
    // The viewport starts below the header and the outline. The origin is moved there so that the
    // first band lies level with the first row and the header is not painted over.
    int top = vp ? vp->getY() : 0;
    juce::Graphics::ScopedSaveState state(g);
    g.setOrigin(0, top);
    owner_.paintBackground(g, vp ? vp->getViewPositionX() : 0, vp ? vp->getViewPositionY() : 0, getWidth(),
                           getHeight() - top);
}

void DataViewTable::mouseMove(const juce::MouseEvent &e)
{
    // The event can come from a child with its own coordinates, so it is converted first. A
    // negative row or a column id of 0 means the pointer is over no cell, and the hover ends.
    auto p = e.getEventRelativeTo(this).getPosition();
    int row = getRowContainingPosition(p.x, p.y);
    int col = getHeader().getColumnIdAtX(p.x);
    if (row >= 0 && col > 0)
        owner_.mouseMovedInCell(row, col);
    else
        owner_.mouseExitedCell(row, col);
}

void DataViewTable::mouseExit(const juce::MouseEvent &e)
{
    // Leaving a row or a cell for another one inside the table also arrives here; only leaving the
    // table itself ends the hover.
    if (e.eventComponent == this)
        owner_.mouseExitedCell(-1, -1);
}

//==============================================================================
// Header hover: enter, move and exit over header columns.

struct DataViewComponent::HeaderHover : juce::MouseListener {
    explicit HeaderHover(DataViewComponent &o) : owner(o) {}
    // Reports the column under the pointer to the model, with kind 0 for enter, 1 for move and 2
    // for exit. A position over no column is not reported.
    void report(const juce::MouseEvent &e, kro_int kind)
    {
        auto *header = &owner.getTable()->getHeader();
        int id = header->getColumnIdAtX(e.getEventRelativeTo(header).getPosition().x);
        if (t_jcolumn *col = jdataview_id2column(owner.model(), id))
            jdataview_columnheadermouse(owner.model(), col, kind);
    }
    void mouseEnter(const juce::MouseEvent &e) override { report(e, 0); }
    void mouseMove(const juce::MouseEvent &e) override { report(e, 1); }
    void mouseExit(const juce::MouseEvent &e) override { report(e, 2); }
    DataViewComponent &owner;
};

//==============================================================================
// Life cycle.

DataViewComponent::DataViewComponent(t_jdataview *dv) : dv_(dv)
{
    setLookAndFeel(KroLookAndFeel::programLook);
    t_symbol *name = preferences_getsym(sym("system_fontname"));
    fontname_ = name ? name : sym("Arial");
}

DataViewComponent::~DataViewComponent()
{
    // The listeners are taken off while the header and the container still exist. The table goes
    // next, while this object is whole, because the table and its cells hold references to it.
    patcherinvis();
    table_.reset();
    if (drag_)
        object_free(drag_);
}

// The family is resolved as the drawing layer resolves it: a name no
// installed family carries ("Arial") would give a typeface without metrics,
// whose text sits on the bottom edge of a cell and loses its descenders.
void DataViewComponent::rebuildFont()
{
    const juce::String name = fontfamily_resolve(juce::String::fromUTF8(fontname_ ? fontname_->s_name : "Arial"));
    // The font is used both for drawing cells and for measuring them in getColumnAutoSizeWidth, so
    // a change here needs an update for automatic widths to follow; the font notifications do
    // that.
    if (plainfont_)
        font_ = juce::Font(name, float(fontsize_), juce::Font::plain);
    else
        font_ = juce::Font(name, juce::Font::getDefaultStyle(), 10.0f).withHeight(float(fontsize_));
}

// Builds the table for a view. The font is made first because cells are drawn with it. Row height,
// header height, outline and scroll bars are read from the model here, and later changes arrive
// through handleNotification.
void DataViewComponent::patchervis(t_object *patcherview)
{
    view_ = patcherview;
    t_symbol *name = preferences_getsym(sym("system_fontname"));
    if (name)
        fontname_ = name;
    rebuildFont();
    table_ = std::make_unique<DataViewTable>(*this);
    addAndMakeVisible(*table_);
    table_->setWantsKeyboardFocus(true);
    // A click does not move the focus by itself; cellClicked does it through
    // grabKeyboardFocusOnTable, which respects the model's focus override.
    table_->setMouseClickGrabsKeyboardFocus(false);
    table_->setRowHeight(juce::jmax(1, int(rowheight_)));
    table_->setHeaderHeight(int(jdataview_getcolumnheaderheight(dv_)));
    table_->getHeader().addListener(this);
    headerhover_ = std::make_unique<HeaderHover>(*this);
    table_->getHeader().addMouseListener(headerhover_.get(), true);
    // The vertical bar is allowed, the horizontal one only if the right column is not fitted to
    // the space left over.
    table_->getViewport()->setScrollBarsShown(true, !jdataview_getautosizerightcolumn(dv_), false, false);
    table_->setOutlineThickness(int(jdataview_getborderthickness(dv_)));
    // The component may already have its final size, in which case the toolkit would not call
    // resized again and the new table would stay without bounds.
    resized();
}

void DataViewComponent::deferredSetup()
{
    void *canvas = nullptr;
    // The canvas is asked for by name, and a view without that method leaves it null. The table
    // then works without following the size of a container.
    if (view_ && object_getmethod(view_, sym("patchercomponent")))
        object_method(view_, sym("patchercomponent"), &canvas);
    if (!canvas)
        return;
    container_ = static_cast<juce::Component *>(canvas);
    container_->addComponentListener(this);
    containersize_ = container_->getBounds();
    // The current size goes in and the model may replace it; the size is applied only when the
    // call says so.
    double w = getWidth(), h = getHeight();
    if (jdataview_containersize(dv_, container_->getWidth(), container_->getHeight(), &w, &h))
        setSize(int(w), int(h));
}

// Undoes the registrations of patchervis and deferredSetup. The table itself stays until the
// destructor or the next patchervis. Calling it twice is fine, since container_ is null after the
// first time.
void DataViewComponent::patcherinvis()
{
    if (container_)
        container_->removeComponentListener(this);
    container_ = nullptr;
    if (table_) {
        table_->getHeader().removeListener(this);
        if (headerhover_)
            table_->getHeader().removeMouseListener(headerhover_.get());
    }
}

void DataViewComponent::componentMovedOrResized(juce::Component &c, bool, bool)
{
    // Moves of the container are ignored; only a new width or height matters. The stored size is
    // updated before setSize, so a nested call with the same size returns at once.
    if (&c != container_ || (c.getWidth() == containersize_.getWidth() && c.getHeight() == containersize_.getHeight()))
        return;
    containersize_ = c.getBounds();
    double w = getWidth(), h = getHeight();
    if (jdataview_containersize(dv_, c.getWidth(), c.getHeight(), &w, &h)) {
        setSize(int(w), int(h));
        autoSizeRightColumn();
    }
}

void DataViewComponent::resized()
{
    // The inset is taken off each side: 200 by 100 with an inset of 3 leaves 194 by 94.
    if (table_)
        table_->setBounds(getLocalBounds().reduced(int(jdataview_getinset(dv_))));
}

void DataViewComponent::lookAndFeelChanged()
{
    if (!jdataview_getusesystemfont(dv_))
        return;
    if (t_symbol *name = preferences_getsym(sym("system_fontname")))
        fontname_ = name;
    rebuildFont();
}

void DataViewComponent::grabKeyboardFocusOnTable()
{
    if (table_ && !jdataview_getoverridefocus(dv_))
        table_->grabKeyboardFocus();
    else
        grabKeyboardFocus();
}

//==============================================================================
// Notifications.

void DataViewComponent::update()
{
    // The right column is fitted before updateContent, which asks for the number of rows again and
    // refreshes the cell components in view.
    autoSizeRightColumn();
    if (table_)
        table_->updateContent();
}

void DataViewComponent::addColumn(t_jcolumn *col, bool hidden)
{
    if (!table_ || !col)
        return;
    auto &header = table_->getHeader();
    int id = int(jcolumn_getid(col));
    // A column already in the header is skipped. This lets "update" run through all the model's
    // columns and add only those that are new.
    if (header.getIndexOfColumnId(id, false) >= 0)
        return;
    using H = juce::TableHeaderComponent;
    int flags = 0;
    if (!hidden && jcolumn_getvisible(col))
        flags |= H::visible;
    // Equal limits mean a fixed width, so the column gets no resize handle.
    if (jcolumn_getminwidth(col) < jcolumn_getmaxwidth(col))
        flags |= H::resizable;
    if (jcolumn_getdraggable(col))
        flags |= H::draggable;
    if (jcolumn_gethideable(col))
        flags |= H::appearsOnColumnMenu;
    if (jcolumn_getsortable(col)) {
        flags |= H::sortable;
        if (jcolumn_getinitiallysorted(col))
            flags |= H::sortedForwards;
    }
    // -1 appends the column. It stays -1 if the named column is unknown to the model or not yet in
    // the header. With ids 5 and 7 in the header, inserting before column 7 gives index 1.
    int before = -1;
    if (t_symbol *b = jcolumn_getinsertbefore(col))
        if (kro_int bid = jdataview_colname2id(dv_, b); bid > 0)
            before = header.getIndexOfColumnId(int(bid), false);
    t_symbol *label = jcolumn_getlabel(col);
    header.addColumn(juce::String::fromUTF8(label ? label->s_name : ""), id, int(jcolumn_getwidth(col)),
                     int(jcolumn_getminwidth(col)), int(jcolumn_getmaxwidth(col)), flags, before);
}

void DataViewComponent::handleNotification(const t_jdv_notifier &n)
{
    const char *name = n.name ? n.name->s_name : "";
    std::string s(name);
    // Row and cell notifications carry a row or a record, not a column.
    const bool about_rows = s == "showrow" || s == "rowenabled" || s == "cellenabled" || s == "selectcell";
    // arg has a different type for each notification. It is read as a column only where it can be
    // one; for the row and cell kinds the cast would point at something else.
    auto *col = about_rows ? nullptr : static_cast<t_jcolumn *>(n.arg);
    auto *header = table_ ? &table_->getHeader() : nullptr;
    int colid = col ? int(jcolumn_getid(col)) : 0;

    if (s == "usecharheight") {
        plainfont_ = 0;
        return;
    }
    // From here on notifyEndChange no longer calls the model; begin notifications and values are
    // not affected.
    if (s == "wantfree") {
        wantfree_ = 1;
        return;
    }
    if (s == "autoheightchanged" || s == "cancopychanged" || s == "canpastechanged")
        return;
    // The names that have a branch below. A new notification must be added both here and as a
    // branch; if it is missing here it is reported on the console and dropped.
    static const char *const known[] = {
        "update", "insetchanged", "numrowschanged", "columnadded", "columnadded_hidden", "columndeleted",
        "columnnamechanged", "rowheightchanged", "columnwidthchanged", "columnminmaxchanged", "hideablechanged",
        "sortablechanged", "draggablechanged", "visibilitychanged", "fontnamechanged", "fontsizechanged",
        "canselectchanged", "showrow", "selectcell", "cellschanged", "rowcolorchanged", "sortcolumn", "resort",
        "rowenabled", "cellenabled", "editcell", "keyfocuschanged", "borderchanged", "showallcolumns"};
    if (std::none_of(std::begin(known), std::end(known), [&](const char *k) { return s == k; })) {
        post("DataViewComponent::handleNotification: unknown notification [%s]", name);
        return;
    }
    if (s == "rowheightchanged") {
        // Taken before the table exists too: a table made later starts with it.
        rowheight_ = double(jdataview_getheight(dv_));
        if (table_)
            table_->setRowHeight(juce::jmax(1, int(rowheight_)));
        update();
        return;
    }
    // The font, like the row height above, is stored even before there is a table. update copes
    // with a missing table.
    if (s == "fontnamechanged" || s == "fontsizechanged") {
        if (s == "fontnamechanged") {
            if (t_symbol *f = jdataview_getfontname(dv_))
                fontname_ = f;
        } else {
            fontsize_ = jdataview_getfontsize(dv_);
        }
        rebuildFont();
        update();
        return;
    }
    if (!table_)
        return;
    // The branches only note what is needed and the work is done once at the end: doupdate reloads
    // the content, dorepaint also redraws the table's own background.
    bool doupdate = false, dorepaint = false;
    if (s == "update") {
        for (kro_int i = 0, count = jdataview_getnumcolumns(dv_); i < count; i++)
            addColumn(jdataview_getnthcolumn(dv_, i), false);
        doupdate = true;
    } else if (s == "insetchanged") {
        resized();
        doupdate = true;
    } else if (s == "numrowschanged" || s == "cellschanged" || s == "rowcolorchanged") {
        doupdate = dorepaint = true;
    } else if (s == "columnadded" || s == "columnadded_hidden") {
        addColumn(col, s == "columnadded_hidden");
        doupdate = s == "columnadded";
    } else if (s == "columndeleted") {
        header->removeColumn(colid);
        doupdate = true;
    } else if (s == "columnnamechanged") {
        t_symbol *label = col ? jcolumn_getlabel(col) : nullptr;
        header->setColumnName(colid, juce::String::fromUTF8(label ? label->s_name : ""));
        doupdate = true;
    } else if (s == "columnwidthchanged") {
        if (col)
            header->setColumnWidth(colid, int(jcolumn_getwidth(col)));
        doupdate = true;
    } else if (s == "columnminmaxchanged") {
        // The toolkit's header keeps its limits from when the column was added;
        // the width is clamped into the new ones.
        if (col && header->getIndexOfColumnId(colid, false) >= 0) {
            // For example, a column 200 wide whose limits become 50 to 120 is set to 120.
            int w = juce::jlimit(int(jcolumn_getminwidth(col)), int(jcolumn_getmaxwidth(col)),
                                 header->getColumnWidth(colid));
            header->setColumnWidth(colid, w);
        }
    } else if (s == "hideablechanged" || s == "sortablechanged" || s == "draggablechanged") {
        // The toolkit's header has no setter for a column's flags: the column
        // is added again in place with its width and visibility.
        int index = col ? header->getIndexOfColumnId(colid, false) : -1;
        if (index >= 0) {
            // Width, visibility and place are noted before the column is removed, as the header
            // forgets them. addColumn may put it elsewhere, so it is moved back to its index at
            // the end.
            int width = header->getColumnWidth(colid);
            bool visible = header->isColumnVisible(colid);
            header->removeColumn(colid);
            addColumn(col, !visible);
            header->setColumnWidth(colid, width);
            header->moveColumn(colid, index);
        }
    } else if (s == "visibilitychanged") {
        if (col)
            header->setColumnVisible(colid, jcolumn_getvisible(col) != 0);
        doupdate = true;
    } else if (s == "canselectchanged") {
        table_->setMultipleSelectionEnabled(jdataview_getcanselectmultiple(dv_) != 0);
    } else if (s == "showrow") {
        // The record is turned into its row index; a negative result means it is not in the view,
        // and nothing scrolls.
        kro_int r = jdataview_row2id(dv_, n.arg);
        if (r >= 0)
            table_->scrollToEnsureRowIsOnscreen(int(r));
    } else if (s == "selectcell") {
        if (auto *d = static_cast<t_celldesc *>(n.arg); d && d->row >= 0)
            table_->selectRow(int(d->row), false, true);
    } else if (s == "sortcolumn") {
        // Direction 1 sorts forwards, other values backwards. The sorting itself follows through
        // sortOrderChanged.
        if (col)
            sortColumn(colid, jcolumn_getsortdirection(col) == 1);
        doupdate = true;
    } else if (s == "resort") {
        resort();
        doupdate = true;
    } else if (s == "rowenabled" || s == "cellenabled") {
        if (auto *e = static_cast<t_jdv_enable *>(n.arg)) {
            if (s == "rowenabled")
                enableRow(int(e->row), e->enabled != 0);
            else
                setCellEnabled(int(e->row), int(e->column), e->enabled != 0);
        }
    } else if (s == "editcell") {
        if (auto *d = static_cast<t_celldesc *>(n.arg))
            editCell(int(d->row), int(d->column));
    } else if (s == "keyfocuschanged") {
        // Without key focus the table also ignores keys that still reach it, so the flag is the
        // opposite of focusable.
        bool focusable = jdataview_getkeyfocusable(dv_) != 0;
        table_->setWantsKeyboardFocus(focusable);
        ignorekeys_ = focusable ? 0 : 1;
    } else if (s == "borderchanged") {
        table_->setOutlineThickness(int(jdataview_getborderthickness(dv_)));
        t_jrgba c;
        if (jdataview_getbordercolor(dv_, &c))
            table_->setColour(juce::ListBox::outlineColourId, colour_of(c));
    } else if (s == "showallcolumns") {
        showInvisibleColumns();
    }
    if (doupdate)
        update();
    if (dorepaint)
        table_->repaint();
}

// Clears the hidden mark in the model and shows the column in the header, leaving columns that
// were not marked alone.
void DataViewComponent::showInvisibleColumns()
{
    if (!table_)
        return;
    for (kro_int i = 0, count = jdataview_getnumcolumns(dv_); i < count; i++) {
        t_jcolumn *col = jdataview_getnthcolumn(dv_, i);
        if (col && col->hidden) {
            col->hidden = 0;
            table_->getHeader().setColumnVisible(int(jcolumn_getid(col)), true);
        }
    }
}

//==============================================================================
// Queries of the model.

std::vector<kro_int> DataViewComponent::selectedRows() const
{
    std::vector<kro_int> out;
    if (!table_)
        return out;
    // The toolkit keeps the selection as ranges; they are written out as single rows in rising
    // order, so 2 to 4 and 7 give 2, 3, 4, 7.
    auto set = table_->getSelectedRows();
    for (int i = 0; i < set.size(); i++)
        out.push_back(set[i]);
    std::sort(out.begin(), out.end());
    return out;
}

void DataViewComponent::selectRange(kro_int first, kro_int last)
{
    if (!table_)
        return;
    // A range that ends before it starts clears the selection. A single row replaces whatever was
    // selected.
    if (last < first) {
        table_->deselectAllRows();
        return;
    }
    if (first == last) {
        table_->selectRow(int(first), false, true);
        return;
    }
    table_->selectRangeOfRows(int(first), int(last), true);
}

std::vector<kro_int> DataViewComponent::headerColumns() const
{
    std::vector<kro_int> out;
    if (!table_)
        return out;
    auto &h = table_->getHeader();
    // Lists the columns in header order, which the user can change by dragging, with the hidden
    // ones included; callers that want visible columns test for that.
    for (int i = 0, n = h.getNumColumns(false); i < n; i++)
        out.push_back(h.getColumnIdOfIndex(i, false));
    return out;
}

kro_int DataViewComponent::headerWidth(kro_int id) const
{
    if (!table_)
        return 0;
    auto &h = table_->getHeader();
    return h.isColumnVisible(int(id)) ? h.getColumnWidth(int(id)) : 0;
}

kro_int DataViewComponent::sortColumn() const { return table_ ? table_->getHeader().getSortColumnId() : 0; }

void DataViewComponent::setScrollVisible(bool vertical, bool horizontal)
{
    if (table_)
        table_->getViewport()->setScrollBarsShown(vertical, horizontal, false, false);
}

// Moves the view along one axis and keeps the other. Only the start is used; the size of the range
// follows from the table.
void DataViewComponent::setScrollRange(bool horizontal, double start, double)
{
    if (!table_)
        return;
    auto *vp = table_->getViewport();
    if (horizontal)
        vp->setViewPosition(int(start), vp->getViewPositionY());
    else
        vp->setViewPosition(vp->getViewPositionX(), int(start));
}

// Null pointers are allowed for values the caller does not want. Without a table nothing is
// written and false is returned.
bool DataViewComponent::getScrollValues(bool horizontal, double *min, double *max, double *start, double *size) const
{
    if (!table_)
        return false;
    auto *vp = table_->getViewport();
    auto &bar = horizontal ? vp->getHorizontalScrollBar() : vp->getVerticalScrollBar();
    auto range = bar.getRangeLimit();
    if (min)
        *min = range.getStart();
    if (max)
        *max = range.getEnd();
    if (start)
        *start = bar.getCurrentRangeStart();
    if (size)
        *size = bar.getCurrentRangeSize();
    return true;
}

// Scrolls as little as needed to show the cell. A negative row leaves the vertical position alone
// and uses row 0 just to find the column's place. A cell from x = 300 to 400 in a view 250 wide at
// position 0 moves the view to 150, so the cell ends at its right edge.
void DataViewComponent::forceCellVisible(kro_int row, kro_int columnid)
{
    if (!table_)
        return;
    if (row >= 0)
        table_->scrollToEnsureRowIsOnscreen(int(row));
    auto *vp = table_->getViewport();
    auto cell = table_->getCellPosition(int(columnid), int(row >= 0 ? row : 0), false);
    if (cell.getRight() > vp->getViewPositionX() + vp->getViewWidth())
        vp->setViewPosition(cell.getRight() - vp->getViewWidth(), vp->getViewPositionY());
    else if (cell.getX() < vp->getViewPositionX())
        vp->setViewPosition(cell.getX(), vp->getViewPositionY());
}

//==============================================================================
// Painting.

int DataViewComponent::getNumRows() { return int(jdataview_getnumrows(dv_)); }

juce::Colour DataViewComponent::rowColour(int row)
{
    // White unless the model sets a colour. The lowest bit of the row number tells the model which
    // of the alternating colours is meant.
    t_jrgba c{1, 1, 1, 1};
    jdataview_getrowcolor(dv_, rowref(row), row & 1, &c);
    return colour_of(c);
}

void DataViewComponent::paintRowBackground(juce::Graphics &g, int row, int width, int height, bool selected)
{
    kro_int top = 0, bottom = 0;
    jdataview_getrowinset(dv_, &top, &bottom);
    auto clip = g.getClipBounds();
    // The band fills the width being redrawn and leaves the row insets free: a row 20 high with
    // insets 1 and 2 has its band from y = 1 with height 17.
    juce::Rectangle<int> band(clip.getX(), int(top), clip.getWidth() > 0 ? clip.getWidth() : width,
                              height - int(top) - int(bottom));
    bool gradient = jdataview_getusegradient(dv_) != 0;
    auto insetlines = [&](int x, int w) {
        g.setColour(juce::Colours::white);
        if (top)
            g.fillRect(x, 0, w, 1);
        if (bottom)
            g.fillRect(x, height - 1, w, 1);
    };
    // The selection colour replaces row and cell colours. If the model handles it itself, the row
    // is painted as if it were not selected.
    if (selected && !jdataview_getcustomselectcolor(dv_)) {
        t_jrgba sc;
        jdataview_getselectcolor(dv_, &sc);
        juce::Colour c = colour_of(sc);
        if (gradient)
            g.setGradientFill(juce::ColourGradient(c.brighter(0.5f), 0, 0, c, 0, float(height), false));
        else
            g.setColour(c);
        g.fillRect(band);
        return;
    }
    void *ref = rowref(row);
    // Each visible column gets its own colour, side by side in header order, and the row colour
    // fills the rest. Columns of 80 and 120 in a row 300 wide cover 0 to 80 and 80 to 200, leaving
    // 200 to 300.
    if (jdataview_colorbycell(dv_)) {
        int x = 0;
        auto &h = table_->getHeader();
        for (int i = 0, n = h.getNumColumns(true); i < n; i++) {
            int id = h.getColumnIdOfIndex(i, true);
            int w = h.getColumnWidth(id);
            t_jrgba c = {1, 1, 1, 1};
            jdataview_getcellcolor(dv_, colname(id), ref, row & 1, &c);
            g.setColour(colour_of(c));
            g.fillRect(x, band.getY(), w, band.getHeight());
            insetlines(x, w);
            x += w;
        }
        if (x < width) {
            g.setColour(rowColour(row));
            g.fillRect(x, band.getY(), width - x, band.getHeight());
            insetlines(x, width - x);
        }
        return;
    }
    if (gradient) {
        t_jrgba c1, c2;
        jdataview_getrowcolor1(dv_, &c1);
        jdataview_getrowcolor2(dv_, &c2);
        g.setGradientFill(juce::ColourGradient(colour_of(c1), 0, 0, colour_of(c2), 0, float(height), false));
    } else {
        g.setColour(rowColour(row));
    }
    g.fillRect(band);
    insetlines(band.getX(), band.getWidth());
}

// Draws one line of text, centred vertically and shortened with an ellipsis if it does not fit. A
// style of 0 keeps the table's font; otherwise its two low bits set bold and italic. Four pixels
// of the width stay free at the right.
void DataViewComponent::drawCellText(juce::Graphics &g, const juce::String &text, juce::Colour colour,
                                     kro_int style, double x, int width, int height)
{
    juce::Font f = font_;
    if (style)
        f.setStyleFlags(int(style & 3));
    g.setFont(f);
    g.setColour(colour);
    g.drawText(text, juce::Rectangle<float>(float(x), 0, float(width - 4), float(height)),
               juce::Justification::centredLeft, true);
}

void DataViewComponent::doPaintCell(juce::Graphics &g, int row, int columnId, int width, int height, bool)
{
    char text[512];
    // A failed query draws nothing. The text starts 4 pixels in, plus the indent the model gives
    // for the cell.
    if (getCellText(row, columnId, text, sizeof text))
        drawCellText(g, juce::String::fromUTF8(text), getCellTextColour(row, columnId),
                     getCellTextStyle(row, columnId), 4 + getCellIndent(row, columnId), width, height);
}

// Called by the table for cells without a component, and by menu cells whose column is painted by
// the client.
void DataViewComponent::paintCell(juce::Graphics &g, int row, int columnId, int width, int height, bool selected)
{
    if (hasCustomPaint(columnId))
        customPaint(g, row, columnId, width, height, selected);
    else
        doPaintCell(g, row, columnId, width, height, selected);
    if (jdataview_getdrawgrid(dv_)) {
        g.setColour(k_gridcolour);
        g.fillRect(width - 1, 0, 1, height);
    }
}

bool DataViewComponent::hasCustomPaint(int columnId) const
{
    t_jcolumn *col = jdataview_id2column(dv_, columnId);
    return col && jcolumn_getcustompaint(col);
}

// Makes a drawing context on top of g at the view's zoom; without a view, or with a zoom that is
// not positive, the scale is 1. The caller must destroy the context, and do so while g is still
// valid.
t_jgraphics *DataViewComponent::cellContext(juce::Graphics &g, int width, int height) const
{
    const double zoom = view_ ? patcherview_get_zoomfactor(view_) : 1.0;
    const juce::AffineTransform t = zoom > 0 ? juce::AffineTransform::scale(float(zoom)) : juce::AffineTransform();
    return jgraphics_create_internal(&g, &t, width, height);
}

void DataViewComponent::customPaint(juce::Graphics &g, int row, int columnId, int width, int height, bool selected)
{
    // The client draws through the view's drawing context, which for the
    // message draws into the cell at the view's zoom; without a view to hand
    // it there is nothing to draw with.
    t_jcolumn *col = jdataview_id2column(dv_, columnId);
    t_jgraphics *jg = col && view_ ? cellContext(g, width, height) : nullptr;
    if (!jg)
        return;
    // The view holds the cell's context only during the client's call. It is cleared before the
    // context is destroyed, so the view does not keep a pointer to it.
    kro_upcall(kro_viewgraphicshooks.patcherview_set_jgraphics, view_, jg);
    jdataview_clientpaintcell(dv_, jcolumn_getcustompaint(col), view_, colname(columnId), rowref(row), width, height,
                              selected);
    kro_upcall(kro_viewgraphicshooks.patcherview_set_jgraphics, view_, nullptr);
    jgraphics_destroy(jg);
}

void DataViewComponent::paintBackground(juce::Graphics &g, int scrollx, int scrolly, int width, int height)
{
    // Bands from the top; the rows cover those above their end.
    int rh = juce::jmax(1, int(rowheight_));
    // The y where the last row ends, with scrolling taken into account: 5 rows of 20 scrolled by
    // 30 end at 70. Grid lines are drawn from there down, since the cells above draw their own.
    int first = juce::jmax(0, getNumRows() * rh - scrolly);
    t_jrgba c1, c2;
    jdataview_getrowcolor1(dv_, &c1);
    jdataview_getrowcolor2(dv_, &c2);
    g.reduceClipRegion(0, 0, width, height);
    bool gradient = jdataview_getusegradient(dv_) != 0;
    for (int y = 0, band = 0; y < height; y += rh, band++) {
        if (gradient)
            g.setGradientFill(juce::ColourGradient(colour_of(c1), 0, float(y), colour_of(c2), 0, float(y + rh), false));
        else
            g.setColour(colour_of(band & 1 ? c2 : c1));
        g.fillRect(0, y, width, rh);
    }
    if (!jdataview_getdrawgrid(dv_) || first >= height)
        return;
    g.setColour(k_gridcolour);
    auto &h = table_->getHeader();
    int x = 0;
    for (int i = 0, n = h.getNumColumns(true); i < n; i++) {
        x += h.getColumnWidth(h.getColumnIdOfIndex(i, true));
        // The last pixel of the column as seen in the scrolled view. Widths 80 and 120 with a
        // scroll of 50 give lines at 29 and 149.
        int at = x - scrollx - 1;
        if (at >= 0 && at < width)
            g.fillRect(at, first, 1, height - first);
    }
}

//==============================================================================
// Cell components.

juce::Component *DataViewComponent::refreshComponentForCell(int row, int columnId, bool, juce::Component *existing)
{
    kro_int options = 0;
    kro_int type = jdataview_getcellcomponent(dv_, colname(columnId), rowref(row), &options);
    if (type == 0) {
        delete existing;
        return nullptr;
    }
    auto *cell = dynamic_cast<DataTableComponent *>(existing);
    // A component is kept only for the same row record. After sorting or scrolling a position can
    // show another record, and then a new component is made with the type and options of that
    // record.
    if (!cell || cell->getRowRef() != rowref(row)) {
        delete existing;
        cell = newCustomComponent(*this, type, options);
        if (!cell)
            return nullptr;
    }
    // Loads the current value into the new or reused cell, so each refresh also brings changes of
    // the model into view.
    cell->setRowAndColumn(row, columnId);
    cell->setRowRef(rowref(row));
    return cell;
}

juce::Component *DataViewComponent::getCellComponent(int row, int columnId) const
{
    // The toolkit takes the column before the row. It has components only for rows in view, so
    // callers must expect null.
    return table_ ? table_->getCellComponent(columnId, row) : nullptr;
}

void DataViewComponent::setCellEnabled(int row, int columnId, bool enabled)
{
    if (auto *c = getCellComponent(row, columnId))
        c->setEnabled(enabled);
}

void DataViewComponent::enableRow(int row, bool enabled)
{
    // headerColumns is empty without a table, so the loop body can use table_ without a test of
    // its own.
    for (kro_int id : headerColumns())
        if (table_->getHeader().isColumnVisible(int(id)))
            setCellEnabled(row, int(id), enabled);
}

//==============================================================================
// Clicks and keys.

void DataViewComponent::selectOne(int row)
{
    if (table_)
        table_->selectRow(row, false, true);
}

void DataViewComponent::cellClicked(int row, int columnId, const juce::MouseEvent &)
{
    t_symbol *name = colname(columnId);
    void *ref = rowref(row);
    t_jcolumn *col = jdataview_id2column(dv_, columnId);
    // A column with its own menu shows it first, and selection and notification follow once it is
    // closed. The model gets the zero-based index of the chosen item. Both arrays are freed here,
    // whether or not something was chosen.
    if (col && jcolumn_getcustommenu_setmsg(col)) {
        kro_int count = 0;
        t_atom *items = nullptr;
        char *enabled = nullptr;
        jdataview_getcolumnmenuforcell(dv_, name, ref, &count, &items, &enabled);
        if (count > 0 && items) {
            juce::PopupMenu menu;
            for (kro_int i = 0; i < count; i++)
                menu.addItem(int(i + 1), juce::String::fromUTF8(atom_string(items + i)), !enabled || enabled[i]);
            int chosen = dataview_runners().menu(menu, getScreenBounds());
            if (chosen > 0)
                jdataview_cellcolumnmenuresult(dv_, name, ref, chosen - 1);
        }
        if (items)
            sysmem_freeptr(items);
        if (enabled)
            sysmem_freeptr(enabled);
    }
    // With multiple selection the toolkit handles clicks and modifier keys itself, and forcing one
    // row here would undo that. The model is told of the click in both cases.
    if (!jdataview_getcanselectmultiple(dv_)) {
        selectOne(row);
        grabKeyboardFocusOnTable();
    }
    jdataview_selected(dv_, name, ref);
}

void DataViewComponent::cellDoubleClicked(int row, int columnId, const juce::MouseEvent &)
{
    jdataview_doubleclick(dv_, colname(columnId), rowref(row));
}

// For clicks on a cell component: the toolkit does not pass those to cellClicked, so the row is
// selected and the model notified from here.
void DataViewComponent::notifyCellClicked(int row, int columnId)
{
    selectOne(row);
    jdataview_selected(dv_, colname(columnId), rowref(row));
}

void DataViewComponent::notifyCellContextualClicked(int row, int columnId)
{
    selectOne(row);
    jdataview_contextualclick(dv_, colname(columnId), rowref(row));
}

void DataViewComponent::selectedRowsChanged(int lastRowSelected)
{
    // The toolkit passes -1 when nothing is selected any more; the model is not called then.
    if (lastRowSelected >= 0)
        jdataview_selectedrow(dv_, rowref(lastRowSelected));
}

void DataViewComponent::returnKeyPressed(int row)
{
    // If the model names a column for the return key, only that column's cell gets it. Otherwise
    // the visible cells are asked from left to right until one uses the key.
    if (t_jcolumn *col = jdataview_getreturnkeycolumn(dv_)) {
        if (auto *c = dynamic_cast<DataTableComponent *>(getCellComponent(row, int(jcolumn_getid(col)))))
            c->returnKeyPressed();
        return;
    }
    for (kro_int id : headerColumns())
        if (table_->getHeader().isColumnVisible(int(id)))
            if (auto *c = dynamic_cast<DataTableComponent *>(getCellComponent(row, int(id))))
                if (c->returnKeyPressed())
                    return;
}

void DataViewComponent::deleteKeyPressed(int)
{
    if (jdataview_getenabledeletekey(dv_))
        jdataview_deleteselectedrows(dv_);
}

// Collects typed characters into a search text for the model. After more than a second without one
// the search starts over with an empty text. "b" and "a" typed quickly send "b" and then "ba"; "c"
// two seconds later sends "" and then "c".
bool DataViewComponent::otherKeyPressed(const juce::KeyPress &key)
{
    juce::uint32 now = juce::Time::getApproximateMillisecondCounter();
    if (now - lastkeytime_ > 1000) {
        typed_.clear();
        jdataview_keynavigate(dv_, "");
    }
    juce::juce_wchar ch = key.getTextCharacter();
    // Space is taken but not added to the search. Keys without a character, such as function keys,
    // are passed on.
    if (ch == ' ')
        return true;
    if (ch == 0)
        return false;
    typed_ += juce::String::charToString(ch);
    lastkeytime_ = now;
    jdataview_keynavigate(dv_, typed_.toRawUTF8());
    return false;
}

// Describes a drag by the object of the first selected row. An empty value tells the toolkit not
// to start one, which happens if dragging is off, nothing is selected or the row has no object.
juce::var DataViewComponent::getDragSourceDescription(const juce::SparseSet<int> &rows)
{
    if (!jdataview_getdragenabled(dv_) || rows.isEmpty())
        return {};
    t_object *object = jdataview_getrowobject(dv_, rowref(rows[0]));
    if (!object)
        return {};
    t_object *drag = jdrag_new();
    if (!drag)
        return {};
    jdrag_addsource(drag, object, nullptr);
    if (drag_)
        object_free(drag_);  // the previous drag has ended
    // Kept as long as the drag may need it: until the next drag starts or this component is
    // destroyed.
    drag_ = drag;
    return juce::String::fromUTF8(jdrag_tostring(drag));
}

//==============================================================================
// Hover.

void DataViewComponent::mouseEnteredCell(int row, int columnId)
{
    // Remembered so that repeated movement in one cell is not reported again and the exit can name
    // the cell that was entered.
    hoverrow_ = row;
    hovercolumn_ = columnId;
    jdataview_cellenter(dv_, colname(columnId), rowref(row));
}

void DataViewComponent::mouseMovedInCell(int row, int columnId)
{
    if (row != hoverrow_ || columnId != hovercolumn_)
        mouseEnteredCell(row, columnId);
}

void DataViewComponent::mouseExitedCell(int, int)
{
    // The parameters are not used; the stored cell is reported. After that both are -1, so several
    // exits in a row reach the model once.
    if (hoverrow_ < 0 && hovercolumn_ < 0)
        return;
    jdataview_cellexit(dv_, colname(hovercolumn_), rowref(hoverrow_));
    hoverrow_ = hovercolumn_ = -1;
}

//==============================================================================
// Header and sorting.

void DataViewComponent::tableColumnsChanged(juce::TableHeaderComponent *)
{
    autoSizeRightColumn();
    // Carries a column shown or hidden through the header's own menu back to the model.
    updateColumnVisibility();
}

void DataViewComponent::updateColumnVisibility()
{
    if (!table_)
        return;
    auto &h = table_->getHeader();
    for (kro_int id : headerColumns()) {
        t_jcolumn *col = jdataview_id2column(dv_, id);
        bool visible = h.isColumnVisible(int(id));
        // Written only if the two differ, so a change that came from the model does not go back to
        // it.
        if (col && (jcolumn_getvisible(col) != 0) != visible)
            jcolumn_setvisible(col, visible);
    }
}

void DataViewComponent::tableColumnsResized(juce::TableHeaderComponent *) { autoSizeRightColumn(); }

void DataViewComponent::tableSortOrderChanged(juce::TableHeaderComponent *) { autoSizeRightColumn(); }

void DataViewComponent::sortColumn(int columnId, bool forwards)
{
    if (!table_)
        return;
    // Setting the column does nothing in the toolkit if column and direction are the same as
    // before; reSortTable asks for the sort in that case too. The model is sorted later, when the
    // toolkit calls sortOrderChanged.
    table_->getHeader().setSortColumnId(columnId, forwards);
    table_->getHeader().reSortTable();
}

void DataViewComponent::resort()
{
    if (table_)
        sortColumn(table_->getHeader().getSortColumnId(), table_->getHeader().isSortedForwards());
}

void DataViewComponent::sortOrderChanged(int columnId, bool forwards)
{
    // Id 0 means that no column is sorted.
    if (columnId == 0)
        return;
    jdataview_sort(dv_, colname(columnId), forwards ? 1 : 0);
    update();
}

int DataViewComponent::getColumnAutoSizeWidth(int columnId)
{
    t_jcolumn *col = jdataview_id2column(dv_, columnId);
    int width = col ? int(jcolumn_getwidth(col)) : 0;
    if (width == 0)
        width = 100;
    // Measures the text of all rows, so the cost grows with their number. The result is at least
    // 40: 32 plus 8 for the margin. Texts 20 and 75 wide give 83.
    if (col && jcolumn_getautosize(col)) {
        int widest = 32;
        char text[512];
        for (int r = getNumRows(); --r >= 0;)
            if (getCellText(r, columnId, text, sizeof text) && text[0])
                widest = juce::jmax(widest, font_.getStringWidth(juce::String::fromUTF8(text)));
        width = widest + 8;
    }
    return width;
}

void DataViewComponent::autoSizeRightColumn()
{
    if (!table_ || !jdataview_getautosizerightcolumn(dv_))
        return;
    auto &h = table_->getHeader();
    int n = h.getNumColumns(true);
    if (n == 0)
        return;
    // The last visible column takes what the others leave. With inset 2, a content width of 400
    // and columns of 100 and 150, used is 253 and 147 remain. The width is set only if it lies
    // within the column's limits. Setting it calls tableColumnsResized again, which stops there
    // because the same width is no change.
    int used = int(jdataview_getinset(dv_)) + 1;
    for (int i = 0; i < n - 1; i++)
        used += h.getColumnWidth(h.getColumnIdOfIndex(i, true));
    int remaining = table_->getVisibleContentWidth() - used;
    int last = h.getColumnIdOfIndex(n - 1, true);
    t_jcolumn *col = jdataview_id2column(dv_, last);
    if (remaining > 0 && col && remaining >= jcolumn_getminwidth(col) && remaining <= jcolumn_getmaxwidth(col))
        h.setColumnWidth(last, remaining);
}

//==============================================================================
// Cell operations.

t_symbol *DataViewComponent::colname(int columnId) const { return jdataview_id2colname(dv_, columnId); }

// A negative index stands for no row and gives null without asking the model.
void *DataViewComponent::rowref(int row) const { return row >= 0 ? jdataview_id2row(dv_, row) : nullptr; }

// The model's call returns 0 on success, which is turned into true here.
bool DataViewComponent::getCellText(int row, int columnId, char *text, int size)
{
    return jdataview_getcelltext(dv_, colname(columnId), rowref(row), text, size) == 0;
}

kro_int DataViewComponent::getCellValues(int row, int columnId, t_atom *values, kro_int capacity)
{
    // The capacity goes in and the number of atoms comes back in the same variable. The array must
    // have room for capacity atoms.
    kro_int count = capacity;
    jdataview_getcellvalue(dv_, colname(columnId), rowref(row), &count, values);
    return count;
}

double DataViewComponent::getCellDoubleValue(int row, int columnId)
{
    t_atom a[16];
    // The first atom counts; a cell without a value reads as 0. The integer version works the same
    // way.
    return getCellValues(row, columnId, a, 16) > 0 ? atom_getfloat(a) : 0;
}

kro_int DataViewComponent::getCellIntegerValue(int row, int columnId)
{
    t_atom a[16];
    return getCellValues(row, columnId, a, 16) > 0 ? atom_getlong(a) : 0;
}

// The other setters build their atoms and end here, so this is the one place where values go to
// the model. It sends no begin or end; the callers do that.
void DataViewComponent::setCellValues(int row, int columnId, kro_int count, t_atom *values)
{
    jdataview_setcellvalue(dv_, colname(columnId), rowref(row), count, values);
}

void DataViewComponent::setCellDoubleValue(int row, int columnId, double v)
{
    t_atom a;
    atom_setfloat(&a, v);
    setCellValues(row, columnId, 1, &a);
}

void DataViewComponent::setCellIntegerValue(int row, int columnId, kro_int v)
{
    t_atom a;
    atom_setlong(&a, v);
    setCellValues(row, columnId, 1, &a);
}

void DataViewComponent::setCellTextValue(int row, int columnId, const juce::String &text, bool assymbol)
{
    // "New York 2" is sent as one symbol here, while the parsing below makes three atoms of it.
    // The parsed atoms are freed once they have been set.
    if (assymbol) {
        t_atom a;
        atom_setsym(&a, gensym(text.toRawUTF8()));
        setCellValues(row, columnId, 1, &a);
        return;
    }
    kro_int ac = 0;
    t_atom *av = nullptr;
    atom_setparse(&ac, &av, text.toRawUTF8());
    setCellValues(row, columnId, ac, av);
    if (av)
        sysmem_freeptr(av);
}

bool DataViewComponent::canEditCell(int row, int columnId)
{
    return jdataview_getcelleditable(dv_, colname(columnId), rowref(row)) != 0;
}

void DataViewComponent::notifyBeginChange(int row, int columnId)
{
    jdataview_begincellchange(dv_, colname(columnId), rowref(row));
}

void DataViewComponent::notifyEndChange(int row, int columnId)
{
    // Withheld after "wantfree", when the model is about to go away.
    if (!wantfree_)
        jdataview_endcellchange(dv_, colname(columnId), rowref(row));
}

juce::Colour DataViewComponent::getCellTextColour(int row, int columnId)
{
    // Opaque black unless the model sets another colour.
    t_jrgba c{0, 0, 0, 1};
    jdataview_getcelltextcolor(dv_, colname(columnId), rowref(row), &c);
    return colour_of(c);
}

kro_int DataViewComponent::getCellTextStyle(int row, int columnId)
{
    kro_int style = 0, align = 0;
    jdataview_getcelltextstyle(dv_, colname(columnId), rowref(row), &style, &align);
    return style;
}

double DataViewComponent::getCellIndent(int row, int columnId)
{
    return jdataview_getcellindent(dv_, colname(columnId), rowref(row));
}

//==============================================================================
// Cell editing.

void DataViewComponent::setEditCell(int row, int columnId)
{
    editrow_ = row;
    editcolumn_ = columnId;
}

void DataViewComponent::clearEditCell() { editrow_ = editcolumn_ = -1; }

juce::TextEditor *DataViewComponent::getCellTextEditor() const
{
    if (editrow_ < 0)
        return nullptr;
    // The cell may have been scrolled away or replaced by one of another kind, and then there is
    // no editor to give.
    if (auto *cell = dynamic_cast<LabelCustomComponent *>(getCellComponent(editrow_, editcolumn_)))
        return cell->label().getCurrentTextEditor();
    return nullptr;
}

// Does nothing for a cell without a component, which includes rows out of view.
void DataViewComponent::editCell(int row, int columnId)
{
    if (auto *c = dynamic_cast<DataTableComponent *>(getCellComponent(row, columnId)))
        c->edit();
}

void DataViewComponent::cellEditorCommand(int command)
{
    juce::TextEditor *e = getCellTextEditor();
    if (!e)
        return;
    // 0 cuts, 1 copies and 2 pastes. Other numbers delete the selection by putting an empty text
    // in its place.
    switch (command) {
    case 0: e->cut(); break;
    case 1: e->copy(); break;
    case 2: e->paste(); break;
    default: e->insertTextAtCaret({}); break;
    }
}

bool DataViewComponent::cellEditorHasSelection(bool pasting) const
{
    juce::TextEditor *e = getCellTextEditor();
    if (!e)
        return false;
    // Pasting needs only an open editor; the other commands need selected text to work on.
    return pasting || !e->getHighlightedRegion().isEmpty();
}
