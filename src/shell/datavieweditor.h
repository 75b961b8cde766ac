// datavieweditor.h - the on-screen table of a table view model: one
// DataViewComponent per patcher view that shows the client's box, holding a
// JUCE table list box with a header, and the cell components that show and
// edit single cells (check box, label, slider, colour, menu).
//
// The component turns the model's notifications into changes of the table,
// paints rows and cells from the client's answers and turns clicks, keys and
// header gestures into model calls. Cell components read their value from the
// client at every layout and report a user change as the column's value
// message between its begin and end change messages.
//
// Pop-up menus, the colour picker and the text window run through replaceable
// runners (tests answer them without a modal loop); the picker stands in a
// call-out bubble, or in a plain window where the display cannot show the
// bubble's transparency. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

#include "kro/jgraphics.h"
#include "shell/jdataview_internal.h"

class DataViewComponent;

// What the cells and the column menu run modally; tests replace them.
struct DataViewRunners {
    // Shows the menu over the target area (screen coordinates): the chosen
    // item id, 0 for none.
    std::function<int(juce::PopupMenu &, juce::Rectangle<int> screenArea)> menu;
    // Shows the colour picker beside the cell until it is dismissed.
    std::function<void(juce::ColourSelector &, juce::Component &cell)> picker;
    // Shows the text window: true with OK, the edited text in *text.
    std::function<bool(juce::Component *parent, juce::String *text, const juce::String &caption)> textwindow;
};
// The runners in use (the toolkit's modal ones by default).
DataViewRunners &dataview_runners();

//==============================================================================
// The colour picker's holder where the display cannot show semi-transparent
// windows (an X server without a compositing manager): there a call-out
// bubble would stand on a black rectangle, so the picker is shown in a plain
// opaque window with a thin frame beside the cell instead. A click outside or
// Escape ends its modal loop. The content is not owned.
class PlainCallOut : public juce::Component {
public:
    PlainCallOut(juce::Component &content, juce::Rectangle<int> target);
    ~PlainCallOut() override;

    // Where a window of that size goes: right of target, else left of it,
    // top-aligned with it, kept inside area.
    static juce::Rectangle<int> placeBeside(juce::Point<int> size, juce::Rectangle<int> target,
                                            juce::Rectangle<int> area);

    void paint(juce::Graphics &g) override;
    bool keyPressed(const juce::KeyPress &key) override;
    void inputAttemptWhenModal() override;

private:
    juce::Component &content_;  // not owned

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PlainCallOut)
};


//==============================================================================
// The list box with the callbacks the component needs beyond the toolkit's:
// background painting, keys the list does not use, ignoring all keys, cell
// hover.
class DataViewTable : public juce::TableListBox {
public:
    explicit DataViewTable(DataViewComponent &owner);
    ~DataViewTable() override;
    bool keyPressed(const juce::KeyPress &key) override;
    void paint(juce::Graphics &g) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;

private:
    DataViewComponent &owner_;
};

//==============================================================================
class DataViewComponent : public juce::Component,
                          public juce::TableListBoxModel,
                          public juce::ComponentListener,
                          public juce::TableHeaderComponent::Listener,
                          public JDataViewComponent {
public:
    explicit DataViewComponent(t_jdataview *dv);
    ~DataViewComponent() override;

    // JDataViewComponent
    void patchervis(t_object *patcherview) override;
    void patcherinvis() override;
    t_object *patcherView() const override { return view_; }
    void *toolkitComponent() override { return static_cast<juce::Component *>(this); }
    bool isHeld() const override { return getParentComponent() != nullptr; }
    void handleNotification(const t_jdv_notifier &n) override;
    std::vector<kro_int> selectedRows() const override;
    void selectRange(kro_int first, kro_int last) override;
    std::vector<kro_int> headerColumns() const override;
    kro_int headerWidth(kro_int id) const override;
    kro_int sortColumn() const override;
    void setScrollVisible(bool vertical, bool horizontal) override;
    void setScrollRange(bool horizontal, double start, double size) override;
    bool getScrollValues(bool horizontal, double *min, double *max, double *start, double *size) const override;
    void forceCellVisible(kro_int row, kro_int columnid) override;
    void deferredSetup() override;
    void cellEditorCommand(int command) override;
    bool cellEditorHasSelection(bool pasting) const override;

    // TableListBoxModel
    int getNumRows() override;
    void paintRowBackground(juce::Graphics &g, int row, int width, int height, bool selected) override;
    void paintCell(juce::Graphics &g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component *refreshComponentForCell(int row, int columnId, bool selected,
                                             juce::Component *existing) override;
    void cellClicked(int row, int columnId, const juce::MouseEvent &e) override;
    void cellDoubleClicked(int row, int columnId, const juce::MouseEvent &e) override;
    void sortOrderChanged(int columnId, bool forwards) override;
    int getColumnAutoSizeWidth(int columnId) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void returnKeyPressed(int lastRowSelected) override;
    void deleteKeyPressed(int lastRowSelected) override;
    juce::var getDragSourceDescription(const juce::SparseSet<int> &rows) override;

    // The extra callbacks of DataViewTable.
    void paintBackground(juce::Graphics &g, int scrollx, int scrolly, int width, int height);
    bool otherKeyPressed(const juce::KeyPress &key);
    bool ignoreAllKeyPresses() const { return ignorekeys_ != 0; }
    void mouseEnteredCell(int row, int columnId);
    void mouseExitedCell(int row, int columnId);
    void mouseMovedInCell(int row, int columnId);

    // Header listener
    void tableColumnsChanged(juce::TableHeaderComponent *) override;
    void tableColumnsResized(juce::TableHeaderComponent *) override;
    void tableSortOrderChanged(juce::TableHeaderComponent *) override;
    // Container listener
    void componentMovedOrResized(juce::Component &c, bool moved, bool resized) override;

    void resized() override;
    void lookAndFeelChanged() override;
    void grabKeyboardFocusOnTable();

    // Sorting through the header.
    void sortColumn(int columnId, bool forwards);
    void resort();
    void autoSizeRightColumn();
    void showInvisibleColumns();

    // Cell operations of the cell components (row number, column id).
    t_jdataview *model() const { return dv_; }
    t_symbol *colname(int columnId) const;
    void *rowref(int row) const;
    bool getCellText(int row, int columnId, char *text, int size);
    kro_int getCellValues(int row, int columnId, t_atom *values, kro_int capacity);
    double getCellDoubleValue(int row, int columnId);
    kro_int getCellIntegerValue(int row, int columnId);
    void setCellValues(int row, int columnId, kro_int count, t_atom *values);
    void setCellDoubleValue(int row, int columnId, double v);
    void setCellIntegerValue(int row, int columnId, kro_int v);
    void setCellTextValue(int row, int columnId, const juce::String &text, bool assymbol);
    bool canEditCell(int row, int columnId);
    void notifyBeginChange(int row, int columnId);
    void notifyEndChange(int row, int columnId);
    void notifyCellClicked(int row, int columnId);
    void notifyCellContextualClicked(int row, int columnId);
    juce::Colour getCellTextColour(int row, int columnId);
    kro_int getCellTextStyle(int row, int columnId);
    double getCellIndent(int row, int columnId);
    bool hasCustomPaint(int columnId) const;
    void customPaint(juce::Graphics &g, int row, int columnId, int width, int height, bool selected);
    // A drawing context over a cell's graphics at the view's zoom (identity
    // without a view); the caller destroys it. Null when none can be made.
    t_jgraphics *cellContext(juce::Graphics &g, int width, int height) const;
    void drawCellText(juce::Graphics &g, const juce::String &text, juce::Colour colour, kro_int style, double x,
                      int width, int height);
    void doPaintCell(juce::Graphics &g, int row, int columnId, int width, int height, bool selected);

    // Cell editing.
    void setEditCell(int row, int columnId);
    void clearEditCell();
    juce::TextEditor *getCellTextEditor() const;
    void editCell(int row, int columnId);
    juce::Component *getCellComponent(int row, int columnId) const;
    void setCellEnabled(int row, int columnId, bool enabled);
    void enableRow(int row, bool enabled);

    const juce::Font &getGlobalFont() const { return font_; }
    DataViewTable *getTable() const { return table_.get(); }
    double rowHeight() const { return rowheight_; }
    bool wantsFree() const { return wantfree_ != 0; }

private:
    void addColumn(t_jcolumn *col, bool hidden);
    void rebuildFont();
    void update();
    void updateColumnVisibility();
    void selectOne(int row);
    juce::Colour rowColour(int row);

    t_jdataview *dv_;
    t_object *view_ = nullptr;
    std::unique_ptr<DataViewTable> table_;
    juce::Font font_;
    char wantfree_ = 0;
    int editcolumn_ = -1, editrow_ = -1;
    double rowheight_ = 18;
    double fontsize_ = 14;
    t_symbol *fontname_ = nullptr;
    juce::Component *container_ = nullptr;
    int hoverrow_ = -1, hovercolumn_ = -1;
    juce::uint32 lastkeytime_ = 0;
    juce::String typed_;
    char ignorekeys_ = 0;
    char plainfont_ = 1;
    juce::Rectangle<int> containersize_;
    t_object *drag_ = nullptr;  // the drag of the rows dragged last (owned; kept until the next one)

    struct HeaderHover;
    std::unique_ptr<HeaderHover> headerhover_;

    JUCE_DECLARE_NON_COPYABLE(DataViewComponent)
};

//==============================================================================
// Cells.

class DataTableComponent : public juce::Component {
public:
    DataTableComponent(DataViewComponent &table, kro_int options);
    ~DataTableComponent() override;
    virtual void setState() = 0;
    virtual bool returnKeyPressed() { return false; }
    virtual void edit() {}
    virtual bool shouldNotPaint() { return false; }
    void notifyClicked() { table_.notifyCellClicked(row_, column_); }
    void notifyContextualClicked() { table_.notifyCellContextualClicked(row_, column_); }
    void setRowAndColumn(int row, int columnId);
    void setRowRef(void *ref) { rowref_ = ref; }
    void *getRowRef() const { return rowref_; }
    kro_int getOptions() const { return options_; }
    void resetChange() { ready_ = 1; }
    void mouseEnter(const juce::MouseEvent &) override;
    void mouseExit(const juce::MouseEvent &) override;
    void paint(juce::Graphics &g) override;
    int row() const { return row_; }
    int column() const { return column_; }
    DataViewComponent &table() { return table_; }

    // Arrows at distance d from the right edge.
    void drawArrows(juce::Graphics &g, int d);
    // Begin change, the value, end change.
    void userChange(kro_int count, t_atom *values);

protected:
    DataViewComponent &table_;
    int row_ = -1, column_ = -1;
    void *rowref_ = nullptr;
    char ready_ = 1;
    kro_int options_;

private:
    struct Forward;
    std::unique_ptr<Forward> listener_;
};

// Makes the cell component of a type (1..5) with its options; null otherwise.
DataTableComponent *newCustomComponent(DataViewComponent &table, kro_int type, kro_int options);

class CheckBoxCustomComponent : public DataTableComponent, public juce::Button::Listener {
public:
    CheckBoxCustomComponent(DataViewComponent &table, kro_int options);
    void setState() override;
    bool returnKeyPressed() override;
    void resized() override;
    void buttonClicked(juce::Button *) override {}
    void buttonStateChanged(juce::Button *) override;
    juce::ToggleButton &button() { return button_; }

private:
    juce::ToggleButton button_;
    kro_int last_ = 0;
};

class LabelCustomComponent;

// The text part of a label cell: editing, number dragging.
class BoxyLabel : public juce::Label {
public:
    BoxyLabel(LabelCustomComponent &cell);
    void setNumeric(bool decimal);
    void setTextSending(const juce::String &text, bool send);
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void inputAttemptWhenModal() override;
    void showEditor();
    void textWasEdited() override;
    void editorShown(juce::TextEditor *) override;
    void editorAboutToBeHidden(juce::TextEditor *) override;
    juce::TextEditor *createEditorComponent() override;
    bool dragging() const { return dragging_ != 0; }

private:
    LabelCustomComponent &cell_;
    char inputattempt_ = 0, numeric_ = 0, decimal_ = 0, dragging_ = 0;
    int lasty_ = 0;
    kro_int ivalue_ = 0;
    double fvalue_ = 0;
    juce::Point<float> start_;
};

class LabelCustomComponent : public DataTableComponent, public juce::Button::Listener {
public:
    LabelCustomComponent(DataViewComponent &table, kro_int options);
    void setState() override;
    bool returnKeyPressed() override;
    void edit() override;
    bool shouldNotPaint() override;
    void resized() override;
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void buttonClicked(juce::Button *b) override;
    void lookAndFeelChanged() override;
    void labelTextChanged();
    BoxyLabel &label() { return label_; }
    juce::TextButton *button() { return button_.get(); }

private:
    BoxyLabel label_;
    std::unique_ptr<juce::TextButton> button_;
    int buttonwidth_ = 0;
};

class SliderCustomComponent : public DataTableComponent, public juce::Slider::Listener {
public:
    SliderCustomComponent(DataViewComponent &table, kro_int options);
    void setState() override;
    void resized() override;
    void sliderValueChanged(juce::Slider *) override;
    juce::Slider &slider() { return slider_; }

private:
    juce::Slider slider_;
};

class ColorCustomComponent : public DataTableComponent, public juce::ChangeListener {
public:
    ColorCustomComponent(DataViewComponent &table, kro_int options);
    void setState() override;
    bool returnKeyPressed() override;
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &) override;
    void changeListenerCallback(juce::ChangeBroadcaster *source) override;
    void popUpColourSelector();
    juce::Colour colour() const { return colour_; }
    static bool inModalState;

private:
    juce::Colour colour_{juce::Colours::black};
};

class MenuCustomComponent : public DataTableComponent {
public:
    MenuCustomComponent(DataViewComponent &table, kro_int options);
    void setState() override;
    bool returnKeyPressed() override;
    void paint(juce::Graphics &g) override;
    void mouseDown(const juce::MouseEvent &) override;
    void popupMenu();

private:
    kro_int index_ = 0;
};
