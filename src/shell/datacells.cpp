// datacells.cpp - the cell components of the table view: check box, label
// (editing, number dragging, units, icon, button, pop-up menu), slider,
// colour swatch and menu.
//
// Every cell reads its value from the client at each layout (setState) and
// reports a user change as begin change, value, end change (the slider sends
// values alone; the colour cell's one pair spans the open picker).
// Main thread only.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "kro/atom.h"
#include "kro/atomformat.h"
#include "kro/atomtext.h"
#include "kro/attrcalls.h"
#include "kro/dictionary.h"
#include "kro/filedialog.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/localize.h"
#include "kro/locatefile.h"
#include "kro/path.h"
#include "kro/symbol.h"
#include "kro/sysmem.h"
#include "shell/datavieweditor.h"

namespace {

// Room for the atoms of one cell value, small enough for the stack. A label with a unit keeps its
// last atom for the unit, so at most 15 typed atoms go in front of it.
constexpr int k_values = 16;     // value atoms a cell reads
constexpr int k_menuitems = 512; // items a menu cell reads

// The names of a font list, sorted by their bytes; empty without the list.
std::vector<t_symbol *> font_names(t_dictionary *(*list)(void))
{
    // A null list function and a failed key query both give an empty vector, and the font menu
    // then leaves that section out. The keys are copied before their array is freed; the symbols
    // themselves are not freed here.
    std::vector<t_symbol *> names;
    t_dictionary *d = list ? list() : nullptr;
    kro_int count = 0;
    t_symbol **keys = nullptr;
    if (d && dictionary_getkeys(d, &count, &keys) == 0 && keys) {
        names.assign(keys, keys + count);
        dictionary_freekeys(d, count, keys);
    }
    // strcmp orders by byte value, so capitals come before small letters: "Zapf" sorts ahead of
    // "arial".
    std::sort(names.begin(), names.end(),
              [](t_symbol *a, t_symbol *b) { return std::strcmp(a->s_name, b->s_name) < 0; });
    return names;
}

// The atoms as one line (symbols unquoted with flags 2).
juce::String atoms_text(kro_int ac, const t_atom *av, kro_int flags)
{
    // The stack buffer is offered as the place for the text, with its capacity in size. The
    // terminator is written first because atom_gettext is not called for zero atoms, and the
    // buffer is still read afterwards.
    char buf[512];
    kro_int size = sizeof buf;
    char *text = buf;
    buf[0] = 0;
    if (ac > 0)
        atom_gettext(ac, av, &size, &text, flags);
    return juce::String::fromUTF8(buf);
}

// The one-pixel line at the right edge of a cell. It has the same colour as the grid line that
// DataViewComponent::paintCell draws, so columns with and without cell components look alike.
void draw_edge(juce::Graphics &g, int width, int height)
{
    g.setColour(juce::Colours::black.withAlpha(0.2f));
    g.fillRect(width - 1, 0, 1, height);
}

}  // namespace

//==============================================================================
// DataTableComponent

// Forwards enter and exit of the cell's children to the cell, so the clue of
// the cell stays while the pointer is over its label or button.
struct DataTableComponent::Forward : juce::MouseListener {
    explicit Forward(DataTableComponent &c) : cell(c) {}
    void mouseEnter(const juce::MouseEvent &e) override
    {
        // The listener is registered for the cell and its children, so it hears the cell's own
        // events too. Those already reach the cell's handler directly; passing them on would
        // report them twice.
        if (e.eventComponent != &cell)
            cell.mouseEnter(e);
    }
    void mouseExit(const juce::MouseEvent &e) override
    {
        if (e.eventComponent != &cell)
            cell.mouseExit(e);
    }
    DataTableComponent &cell;
};

// A cell starts without a position: nothing may read a value until setRowAndColumn has run. The
// table component is held by reference and must outlive the cell.
DataTableComponent::DataTableComponent(DataViewComponent &table, kro_int options)
    : table_(table), options_(options), listener_(std::make_unique<Forward>(*this))
{
    // The second argument asks for the events of nested children as well, which is what makes the
    // forwarding work.
    addMouseListener(listener_.get(), true);
}

DataTableComponent::~DataTableComponent() { removeMouseListener(listener_.get()); }

// Runs at each refresh of the cell, including one that reuses the component. The position is
// stored before setState because setState reads the value through row_ and column_.
void DataTableComponent::setRowAndColumn(int row, int columnId)
{
    row_ = row;
    column_ = columnId;
    setState();
}

void DataTableComponent::mouseEnter(const juce::MouseEvent &) { table_.mouseEnteredCell(row_, column_); }
void DataTableComponent::mouseExit(const juce::MouseEvent &) { table_.mouseExitedCell(row_, column_); }

void DataTableComponent::paint(juce::Graphics &g) { draw_edge(g, getWidth(), getHeight()); }

// Draws an up and a down triangle, 6 wide and 3 high, with their left corner d pixels from the
// right edge. In a cell of 100 by 20 with d = 10, x is 90 and m is 10: the upper tip lies at (93,
// 6) and the lower one at (93, 14).
void DataTableComponent::drawArrows(juce::Graphics &g, int d)
{
    float x = float(getWidth() - d), m = float(getHeight() / 2);
    juce::Path p;
    p.addTriangle(x, m - 1, x + 6, m - 1, x + 3, m - 4);
    p.addTriangle(x, m + 1, x + 6, m + 1, x + 3, m + 4);
    g.setColour(juce::Colour(100, 100, 100));
    g.fillPath(p);
}

// For changes made in one step. Changes that last, such as a number drag or an open colour picker,
// send begin and end themselves and set values in between, so they must not go through here.
void DataTableComponent::userChange(kro_int count, t_atom *values)
{
    table_.notifyBeginChange(row_, column_);
    table_.setCellValues(row_, column_, count, values);
    table_.notifyEndChange(row_, column_);
}

// Makes the component for a column type; an unknown type gives null and the caller then leaves the
// cell without a component. The new cell has no position yet and belongs to the caller. The low
// option bits mean something different for each type: 0x1 is "one symbol" for a label, "no text
// box" for a slider and "value is an index" for a menu.
DataTableComponent *newCustomComponent(DataViewComponent &table, kro_int type, kro_int options)
{
    DataTableComponent *c = nullptr;
    switch (type) {
    case JCOLUMN_COMPONENT_CHECKBOX: c = new CheckBoxCustomComponent(table, options); break;
    case JCOLUMN_COMPONENT_TEXTEDITOR: c = new LabelCustomComponent(table, options); break;
    case JCOLUMN_COMPONENT_SLIDER: c = new SliderCustomComponent(table, options); break;
    case JCOLUMN_COMPONENT_COLOR: c = new ColorCustomComponent(table, options); break;
    case JCOLUMN_COMPONENT_MENU: c = new MenuCustomComponent(table, options); break;
    default: return nullptr;
    }
    // The one option bit read alike for all types: the cell starts disabled.
    if (options & 0x1000)
        c->setEnabled(false);
    return c;
}

//==============================================================================
// Check box

CheckBoxCustomComponent::CheckBoxCustomComponent(DataViewComponent &table, kro_int options)
    : DataTableComponent(table, options)
{
    button_.setWantsKeyboardFocus(false);
    button_.setClickingTogglesState(true);
    // The box toggles on the press, not on the release.
    button_.setTriggeredOnMouseDown(true);
    button_.addListener(this);
    addAndMakeVisible(button_);
}

void CheckBoxCustomComponent::resized() { button_.setBounds(getLocalBounds().reduced(2)); }

void CheckBoxCustomComponent::setState()
{
    // last_ is the state the client is known to have. buttonStateChanged compares against it, so
    // it has to follow each read from the client.
    last_ = table_.getCellIntegerValue(row_, column_);
    button_.setToggleState(last_ != 0, juce::dontSendNotification);
}

void CheckBoxCustomComponent::buttonStateChanged(juce::Button *)
{
    kro_int on = button_.getToggleState() ? 1 : 0;
    // The toolkit calls this for hover and press changes too, not only for a new toggle state.
    // Only a state that differs from last_ is sent: with last_ = 0, moving the pointer over the
    // box sends nothing and ticking it sends 1.
    if (on == last_)
        return;
    last_ = on;
    t_atom a;
    atom_setlong(&a, on);
    userChange(1, &a);
}

bool CheckBoxCustomComponent::returnKeyPressed()
{
    // Acts as a click on the button, so the new state reaches the client through
    // buttonStateChanged like one made with the mouse.
    button_.triggerClick();
    return true;
}

//==============================================================================
// Label

BoxyLabel::BoxyLabel(LabelCustomComponent &cell) : juce::Label({}, {}), cell_(cell) {}

// Makes the label a number that is changed by dragging up and down; decimal picks the
// floating-point value and the finer step.
void BoxyLabel::setNumeric(bool decimal)
{
    numeric_ = 1;
    decimal_ = decimal ? 1 : 0;
}

void BoxyLabel::setTextSending(const juce::String &text, bool send)
{
    if (inputattempt_) {
        // A refresh right after a commit by clicking elsewhere keeps what the
        // user typed.
        inputattempt_ = 0;
        return;
    }
    // The toolkit is told not to notify, so a refresh from the client does not come back as an
    // edit. With send set, textWasEdited passes the text to the client just as if it had been
    // typed; the file and text window buttons use this.
    setText(text, juce::dontSendNotification);
    if (send)
        textWasEdited();
}

void BoxyLabel::mouseDown(const juce::MouseEvent &e)
{
    if (e.mods.isPopupMenu())
        cell_.notifyContextualClicked();
    // Plain text labels keep the toolkit's handling. dragging_ stays unset for them, so mouseDrag
    // does nothing and mouseUp goes to the toolkit as well.
    if (!numeric_) {
        juce::Label::mouseDown(e);
        return;
    }
    cell_.notifyClicked();
    dragging_ = 1;
    // Movement is measured in screen coordinates, since the pointer may leave the cell and is
    // moved by the program during a drag. start_ is kept to put it back at the end.
    lasty_ = int(e.getScreenY());
    start_ = e.getScreenPosition().toFloat();
    // Opens the change that mouseUp closes; all values of the drag fall between the two. The
    // starting value comes from the client rather than from the label's text.
    cell_.table().notifyBeginChange(cell_.row(), cell_.column());
    if (decimal_)
        fvalue_ = cell_.table().getCellDoubleValue(cell_.row(), cell_.column());
    else
        ivalue_ = cell_.table().getCellIntegerValue(cell_.row(), cell_.column());
    setMouseCursor(juce::MouseCursor::NoCursor);
}

void BoxyLabel::mouseDrag(const juce::MouseEvent &e)
{
    if (!dragging_)
        return;
    int y = int(e.getScreenY());
    // Screen y grows downwards, so moving up gives a positive step. Going from y = 300 to 290 adds
    // 10 to an integer and 0.1 to a decimal value.
    int dy = lasty_ - y;
    lasty_ = y;
    DataViewComponent &t = cell_.table();
    if (decimal_) {
        fvalue_ += 0.01 * dy;
        t.setCellDoubleValue(cell_.row(), cell_.column(), fvalue_);
        // The value is read back after it is set, so the next step starts from what the client
        // kept, for instance when it limits the value to a range.
        fvalue_ = t.getCellDoubleValue(cell_.row(), cell_.column());
    } else {
        ivalue_ += dy;
        t.setCellIntegerValue(cell_.row(), cell_.column(), ivalue_);
        ivalue_ = t.getCellIntegerValue(cell_.row(), cell_.column());
    }
    // Keep the pointer on the starting monitor so an endless drag keeps going.
    if (auto *d = juce::Desktop::getInstance().getDisplays().getDisplayForPoint(start_.toInt())) {
        auto area = d->totalArea.reduced(10);
        // When the pointer comes within 10 pixels of the monitor's edge it jumps to the centre.
        // lasty_ is moved along with it; otherwise the jump itself would count as a large step at
        // the next event.
        if (!area.contains(e.getScreenPosition())) {
            juce::Desktop::setMousePosition(area.getCentre());
            lasty_ = area.getCentreY();
        }
    }
}

void BoxyLabel::mouseUp(const juce::MouseEvent &e)
{
    if (!dragging_) {
        juce::Label::mouseUp(e);
        return;
    }
    // Ends the drag in reverse order: the pointer returns to where it was pressed, provided that
    // point is still on a display, the cursor is shown again, the change is closed and the label
    // is refreshed from the client.
    dragging_ = 0;
    if (juce::Desktop::getInstance().getDisplays().getDisplayForPoint(start_.toInt()))
        juce::Desktop::setMousePosition(start_.toInt());
    setMouseCursor(juce::MouseCursor::NormalCursor);
    cell_.table().notifyEndChange(cell_.row(), cell_.column());
    cell_.setState();
}

void BoxyLabel::inputAttemptWhenModal()
{
    // A press outside the open editor. The flag is set before the toolkit's handler runs, because
    // that handler can close the editor and isBeingEdited would then be false. The next
    // setTextSending uses the flag up.
    if (isBeingEdited())
        inputattempt_ = 1;
    juce::Label::inputAttemptWhenModal();
}

void BoxyLabel::showEditor()
{
    // The client decides for each cell whether it can be edited. All ways of opening the editor
    // from this file come through here, so the check is needed in this place only.
    if (!cell_.table().canEditCell(cell_.row(), cell_.column()))
        return;
    juce::Label::showEditor();
}

// The table remembers the cell being edited while the editor is open; DataViewComponent finds the
// editor for cut, copy and paste through it. editorAboutToBeHidden clears it again.
void BoxyLabel::editorShown(juce::TextEditor *) { cell_.table().setEditCell(cell_.row(), cell_.column()); }

void BoxyLabel::editorAboutToBeHidden(juce::TextEditor *) { cell_.table().clearEditCell(); }

// Makes the editor with the label's font and colours. The label takes ownership of the returned
// object.
juce::TextEditor *BoxyLabel::createEditorComponent()
{
    auto *e = new juce::TextEditor(getName());
    e->setFont(getFont());
    e->setColour(juce::TextEditor::backgroundColourId, juce::Colours::white);
    e->setColour(juce::TextEditor::textColourId, findColour(juce::Label::textColourId));
    e->setColour(juce::TextEditor::outlineColourId, juce::Colours::black);
    e->setColour(juce::TextEditor::highlightColourId, findColour(juce::TextEditor::highlightColourId));
    e->setColour(juce::TextEditor::highlightedTextColourId, findColour(juce::TextEditor::highlightedTextColourId));
    e->setColour(juce::CaretComponent::caretColourId, findColour(juce::CaretComponent::caretColourId));
    e->setText(getText(), false);
    return e;
}

void BoxyLabel::textWasEdited() { cell_.labelTextChanged(); }

LabelCustomComponent::LabelCustomComponent(DataViewComponent &table, kro_int options)
    : DataTableComponent(table, options), label_(*this)
{
    // A single click does not open the editor; a double click does unless option 0x400 is set. The
    // last argument makes the toolkit drop the text when the editor loses focus.
    label_.setEditable(false, !(options & 0x400), true);
    label_.setFont(table.getGlobalFont());
    label_.setColour(juce::Label::textColourId, juce::Colours::black);
    // 0x200 makes an integer and 0x100 a decimal number; with both set the integer wins.
    if (options & 0x200)
        label_.setNumeric(false);
    else if (options & 0x100)
        label_.setNumeric(true);
    addAndMakeVisible(label_);
    if (options & 0x8) {
        // The caption is looked up by key, and the key itself serves as the text if the lookup
        // leaves none. "choose" takes precedence over "view", and "edit" is the default.
        const char *key = options & 0x10 ? "choose" : options & 0x20 ? "view" : "edit";
        const char *text = key;
        localize_lookupstring(gensym("dataview"), gensym(key), &text);
        button_ = std::make_unique<juce::TextButton>(juce::String::fromUTF8(text ? text : key));
        buttonwidth_ = options & 0x10 ? 60 : 35;
        button_->addListener(this);
        addAndMakeVisible(*button_);
    }
}

void LabelCustomComponent::resized()
{
    auto r = getLocalBounds().reduced(2);
    // Leaves room beside the label: 20 pixels for an icon, the button's width, or the right 40
    // percent for the unit or arrows. In a cell 200 wide with a unit the label is 120 wide from x
    // = 2, and paint starts the unit at x = 120.
    if (options_ & 0x4) {
        r.removeFromLeft(20);
    } else if (button_) {
        button_->setBounds(r.removeFromLeft(buttonwidth_));
    } else if (options_ & (0x80 | 0x800)) {
        r.setWidth(getWidth() * 6 / 10);
    }
    label_.setBounds(r);
}

void LabelCustomComponent::setState()
{
    juce::String text;
    if (options_ & 0x80) {
        t_atom v[k_values];
        kro_int n = table_.getCellValues(row_, column_, v, k_values);
        // With option 0x80 the last atom is the unit. For the value "440 Hz" the label shows "440"
        // and paint draws "Hz" at the right; a value of one atom leaves the label empty.
        text = atoms_text(n > 1 ? n - 1 : 0, v, 0);
    } else {
        void *ref = table_.rowref(row_);
        t_symbol *name = table_.colname(column_);
        kro_int length = 0;
        jdataview_getcelltextlength(table_.model(), name, ref, &length);
        // The buffer has at least 512 bytes and grows with the reported length: 2000 characters
        // give 2001 bytes. It starts zeroed, so the text is terminated even if nothing is written.
        std::vector<char> buf(size_t(juce::jmax<kro_int>(length, 511)) + 1, 0);
        table_.getCellText(row_, column_, buf.data(), int(buf.size()));
        text = juce::String::fromUTF8(buf.data());
    }
    label_.setTextSending(text, false);
}

bool LabelCustomComponent::shouldNotPaint() { return table_.hasCustomPaint(column_); }

void LabelCustomComponent::paint(juce::Graphics &g)
{
    if (shouldNotPaint()) {
        // The label is a child and draws after this method, so its text is made transparent;
        // otherwise it would appear on top of the client's own painting.
        label_.setColour(juce::Label::textColourId, juce::Colours::transparentBlack);
        table_.customPaint(g, row_, column_, getWidth(), getHeight(), false);
        draw_edge(g, getWidth(), getHeight());
        return;
    }
    juce::Colour colour = table_.getCellTextColour(row_, column_);
    label_.setColour(juce::Label::textColourId, colour);
    kro_int style = table_.getCellTextStyle(row_, column_);
    // Only the two low bits count, which are bold and italic in the toolkit's fonts. Comparing
    // first avoids setting the same font again at each paint.
    if (style && (style & 3) != label_.getFont().getStyleFlags()) {
        juce::Font f = label_.getFont();
        f.setStyleFlags(int(style & 3));
        label_.setFont(f);
    }
    if (options_ & 0x4) {
        t_jsurface *icon = nullptr;
        jdataview_getcellicon(table_.model(), table_.colname(column_), table_.rowref(row_), &icon);
        // In its own size at (1, 1); the surface stays the client's.
        if (t_jgraphics *jg = icon ? table_.cellContext(g, getWidth(), getHeight()) : nullptr) {
            const double w = double(jgraphics_image_surface_get_width(icon));
            const double h = double(jgraphics_image_surface_get_height(icon));
            jgraphics_image_surface_draw(jg, icon, t_rect{0, 0, w, h}, t_rect{1, 1, w, h});
            jgraphics_destroy(jg);
        }
    }
    if (options_ & 0x80) {
        t_atom v[k_values];
        kro_int n = table_.getCellValues(row_, column_, v, k_values);
        if (n > 0) {
            // The unit takes the part that resized leaves free, less 10 pixels for the arrows: in
            // a cell 200 wide it starts at 120 and has 70.
            int x = getWidth() * 6 / 10;
            table_.drawCellText(g, atoms_text(1, v + n - 1, 0), colour, 0, x, getWidth() - x - 10, getHeight());
        }
        drawArrows(g, 10);
    } else if (options_ & 0x800) {
        drawArrows(g, 10);
    }
    draw_edge(g, getWidth(), getHeight());
}

bool LabelCustomComponent::returnKeyPressed()
{
    // False while the editor is open leaves the key for others. Otherwise the key counts as used,
    // even if showEditor finds that the cell cannot be edited.
    if (label_.isBeingEdited())
        return false;
    label_.showEditor();
    return true;
}

void LabelCustomComponent::edit() { label_.showEditor(); }

void LabelCustomComponent::lookAndFeelChanged() { label_.setFont(table_.getGlobalFont()); }

void LabelCustomComponent::labelTextChanged()
{
    juce::String text = label_.getText();
    table_.notifyBeginChange(row_, column_);
    if (options_ & 0x80) {
        t_atom v[k_values];
        kro_int n = table_.getCellValues(row_, column_, v, k_values);
        kro_int ac = 0;
        t_atom *av = nullptr;
        atom_setparse(&ac, &av, text.toRawUTF8());
        // Empty input or a cell without a value sends nothing, but the begin and end notifications
        // still go out as a pair. Typing "220" over "440 Hz" sends "220 Hz": the unit is taken
        // from the current value.
        if (ac > 0 && n > 0) {
            // The parsed atoms and the unit; at most the value's capacity.
            t_atom out[k_values];
            kro_int count = juce::jmin<kro_int>(ac, k_values - 1);
            for (kro_int i = 0; i < count; i++)
                out[i] = av[i];
            out[count] = v[n - 1];
            table_.setCellValues(row_, column_, count + 1, out);
        }
        if (av)
            sysmem_freeptr(av);
    } else {
        // Option 0x1 sends the whole text as one symbol; without it the text is parsed into atoms.
        table_.setCellTextValue(row_, column_, text, (options_ & 0x1) != 0);
    }
    table_.notifyEndChange(row_, column_);
}

void LabelCustomComponent::mouseDown(const juce::MouseEvent &e)
{
    // Presses on the label or button go to those children, so this sees the rest of the cell,
    // mainly the part with the unit or arrows.
    if (!(options_ & (0x80 | 0x800)))
        return;
    notifyClicked();
    t_atom *items = nullptr;
    t_atom buffer[128];
    kro_int count = 0;
    bool ownitems = false;
    if (options_ & 0x80) {
        jdataview_getcellunitsyms(table_.model(), table_.colname(column_), table_.rowref(row_), &count, &items);
        // The unit list is handed over and freed at the end of this method; the menu items are
        // written into the local buffer and must not be freed.
        ownitems = true;
    } else {
        count = 128;
        char *flags = nullptr;
        jdataview_getcellmenu(table_.model(), table_.colname(column_), table_.rowref(row_), &count, buffer, &flags);
        if (flags)
            sysmem_freeptr(flags);
        items = buffer;
    }
    if (count > 0 && items) {
        juce::PopupMenu menu;
        for (kro_int i = 0; i < count; i++)
            menu.addItem(int(i + 1), juce::String::fromUTF8(atom_string(items + i)));
        // The menu opens from a single point at the cell's lower edge, 60 percent across. A cell
        // at (100, 50) of 200 by 20 gives (220, 70).
        auto area = getScreenBounds().translated(getWidth() * 6 / 10, getHeight()).withSize(1, 1);
        juce::Component::SafePointer<juce::Component> alive(this);  // the menu runs the program's loop
        int chosen = dataview_runners().menu(menu, area);
        if (alive && chosen > 0 && chosen <= count) {
            t_atom v[k_values];
            kro_int n = table_.getCellValues(row_, column_, v, k_values);
            if (n > 0) {
                // Replaces the last atom and keeps the others: picking "kHz" for "440 Hz" sends
                // "440 kHz". With a single atom the choice replaces the whole value. The value is
                // read again here because it may have changed while the menu was open.
                v[n - 1] = items[chosen - 1];
                userChange(n, v);
                setState();
                repaint();
            }
        }
    }
    // Uses local variables only, so the list is freed even when the cell was deleted while the
    // menu was open.
    if (ownitems && items)
        sysmem_freeptr(items);
    (void)e;
}

void LabelCustomComponent::buttonClicked(juce::Button *)
{
    if (options_ & 0x10) {
        kro_int count = 0;
        kro_int *types = nullptr;
        char mustfree = 0;
        jdataview_getcellfiletypes(table_.model(), table_.colname(column_), table_.rowref(row_), &count, &types,
                                   &mustfree);
        char name[KRO_PATH_MAX] = {0};
        char full[KRO_PATH_MAX] = {0};
        int16_t path = 0;
        // A folder is chosen only if the client lists exactly one type and it is the folder type;
        // otherwise the file dialog opens with the types as its filter.
        if (count == 1 && types && t_fourcc(types[0]) == KRO_FOURCC('f', 'o', 'l', 'd')) {
            if (getfolder(&path) == 0 && path_topathname(path, "", full) == 0)
                label_.setTextSending(juce::String::fromUTF8(full), true);
        } else {
            std::vector<t_fourcc> list;
            for (kro_int i = 0; types && i < count; i++)
                list.push_back(t_fourcc(types[i]));
            t_fourcc type = 0;
            if (open_dialog(name, &path, &type, list.data(), int16_t(list.size())) == 0) {
                char probe[KRO_PATH_MAX];
                strncpy(probe, name, sizeof probe - 1);
                probe[sizeof probe - 1] = 0;
                int16_t found = 0;
                t_fourcc outtype = 0;
                // The bare name is sent if a search for it leads to the folder that was picked;
                // otherwise another file of that name, or none, would be found and the full path
                // is sent. The search gets a copy so that name stays as the dialog returned it.
                if (locatefile_extended(probe, &found, &outtype, nullptr, 0) == 0 && found == path)
                    label_.setTextSending(juce::String::fromUTF8(name), true);
                else if (path_topathname(path, name, full) == 0)
                    label_.setTextSending(juce::String::fromUTF8(full), true);
            }
        }
        if (mustfree && types)
            sysmem_freeptr(types);
        return;
    }
    if ((options_ & 0x20) || !(options_ & 0x40))
        return;
    char description[2048] = {0};
    jdataview_getcelldescription(table_.model(), table_.colname(column_), table_.rowref(row_), description);
    juce::String text = label_.getText();
    if (dataview_runners().textwindow(&table_, &text, juce::String::fromUTF8(description)))
        label_.setTextSending(text, true);
}

//==============================================================================
// Slider

SliderCustomComponent::SliderCustomComponent(DataViewComponent &table, kro_int options)
    : DataTableComponent(table, options)
{
    slider_.setSliderStyle(juce::Slider::LinearHorizontal);
    slider_.setWantsKeyboardFocus(false);
    if (options & 0x1)
        slider_.setTextBoxStyle(juce::Slider::NoTextBox, true, 0, 0);
    // An interval of 0 makes the slider continuous between 0 and 1.
    if (options & 0x2)
        slider_.setRange(0, 1, 0);
    slider_.addListener(this);
    addAndMakeVisible(slider_);
}

void SliderCustomComponent::resized() { slider_.setBounds(getLocalBounds().reduced(2)); }

void SliderCustomComponent::setState()
{
    slider_.setValue(table_.getCellDoubleValue(row_, column_), juce::sendNotificationAsync);
}

void SliderCustomComponent::sliderValueChanged(juce::Slider *)
{
    table_.setCellDoubleValue(row_, column_, slider_.getValue());
}

//==============================================================================
// Colour

bool ColorCustomComponent::inModalState = false;

ColorCustomComponent::ColorCustomComponent(DataViewComponent &table, kro_int options)
    : DataTableComponent(table, options)
{
}

void ColorCustomComponent::setState()
{
    t_atom v[4];
    kro_int n = table_.getCellValues(row_, column_, v, 4);
    // Fewer than three numbers leave the colour as it was. Without a fourth the colour is opaque.
    if (n >= 3)
        colour_ = juce::Colour::fromFloatRGBA(float(atom_getfloat(v)), float(atom_getfloat(v + 1)),
                                              float(atom_getfloat(v + 2)), n > 3 ? float(atom_getfloat(v + 3)) : 1.f);
}

void ColorCustomComponent::paint(juce::Graphics &g)
{
    g.setColour(juce::Colours::grey);
    g.drawRect(getLocalBounds(), 1);
    auto inner = getLocalBounds().reduced(3);
    // The colour is laid over two light shades in a checkerboard of 10-pixel squares, so a
    // translucent colour shows the pattern and an opaque one hides it. The clip cuts the last
    // squares: in a cell 60 wide they start at x = 3 and the sixth, at 53, ends at 57.
    juce::Colour light = juce::Colour(221, 221, 221).overlaidWith(colour_);
    juce::Colour white = juce::Colours::white.overlaidWith(colour_);
    g.saveState();
    g.reduceClipRegion(inner);
    for (int y = inner.getY(), j = 0; y < inner.getBottom(); y += 10, j++)
        for (int x = inner.getX(), i = 0; x < inner.getRight(); x += 10, i++) {
            g.setColour((i + j) & 1 ? white : light);
            g.fillRect(x, y, 10, 10);
        }
    g.restoreState();
    draw_edge(g, getWidth(), getHeight());
}

void ColorCustomComponent::mouseDown(const juce::MouseEvent &) { popUpColourSelector(); }

bool ColorCustomComponent::returnKeyPressed()
{
    popUpColourSelector();
    return true;
}

void ColorCustomComponent::popUpColourSelector()
{
    // The flag is shared by all colour cells, so only one picker is open at a time.
    if (inModalState)
        return;
    inModalState = true;
    juce::ColourSelector selector(29, 4, 7);
    selector.setSize(300, 280);
    selector.setCurrentColour(colour_, juce::dontSendNotification);
    selector.addChangeListener(this);
    juce::Component::SafePointer<ColorCustomComponent> self(this);
    dataview_runners().picker(selector, *this);
    selector.removeChangeListener(this);
    inModalState = false;
    // ready_ is cleared by the first change, so the end goes out only if a begin did; closing the
    // picker without a change sends neither. The cell may have been deleted while the picker ran,
    // so self is tested first.
    if (self && !ready_) {
        table_.notifyEndChange(row_, column_);
        resetChange();
    }
}

void ColorCustomComponent::changeListenerCallback(juce::ChangeBroadcaster *source)
{
    auto *selector = dynamic_cast<juce::ColourSelector *>(source);
    if (!selector)
        return;
    if (ready_) {
        table_.notifyBeginChange(row_, column_);
        ready_ = 0;
    }
    colour_ = selector->getCurrentColour();
    t_atom v[4];
    atom_setfloat(v, colour_.getFloatRed());
    atom_setfloat(v + 1, colour_.getFloatGreen());
    atom_setfloat(v + 2, colour_.getFloatBlue());
    atom_setfloat(v + 3, colour_.getFloatAlpha());
    table_.setCellValues(row_, column_, 4, v);
    repaint();
}

//==============================================================================
// Menu

MenuCustomComponent::MenuCustomComponent(DataViewComponent &table, kro_int options)
    : DataTableComponent(table, options)
{
    getLookAndFeel().setColour(juce::PopupMenu::backgroundColourId, juce::Colours::lightyellow);
}

void MenuCustomComponent::setState()
{
    // Only index cells drawn here keep their value in index_; the other kinds read it when they
    // paint.
    if ((options_ & 0x1) && !(options_ & 0x4))
        index_ = table_.getCellIntegerValue(row_, column_);
}

void MenuCustomComponent::paint(juce::Graphics &g)
{
    if (options_ & 0x4) {
        table_.paintCell(g, row_, column_, getWidth(), getHeight(), false);  // the custom paint when the column has one
        draw_edge(g, getWidth(), getHeight());
        return;
    }
    juce::String text;
    if (options_ & 0x1) {
        std::vector<t_atom> items(k_menuitems);
        kro_int count = k_menuitems;
        char *flags = nullptr;
        jdataview_getcellmenu(table_.model(), table_.colname(column_), table_.rowref(row_), &count, items.data(),
                              &flags);
        if (flags)
            sysmem_freeptr(flags);
        // The value is a zero-based index into the items: 2 among Low, Mid, High shows High. An
        // index outside the list draws no text.
        if (index_ >= 0 && index_ < count)
            text = atoms_text(1, &items[size_t(index_)], 2);
    } else {
        std::vector<t_atom> v(k_menuitems);
        kro_int n = table_.getCellValues(row_, column_, v.data(), k_menuitems);
        if (n > 0)
            text = atoms_text(1, v.data(), 2);
    }
    table_.drawCellText(g, text, table_.getCellTextColour(row_, column_), 0,
                        4 + table_.getCellIndent(row_, column_), getWidth() - 10, getHeight());
    drawArrows(g, 10);
    draw_edge(g, getWidth(), getHeight());
}

void MenuCustomComponent::mouseDown(const juce::MouseEvent &) { popupMenu(); }

bool MenuCustomComponent::returnKeyPressed()
{
    popupMenu();
    return true;
}

void MenuCustomComponent::popupMenu()
{
    if (options_ & 0x8)
        notifyClicked();
    juce::PopupMenu menu;
    std::vector<t_atom> items(k_menuitems);
    kro_int count = 0;
    t_symbol *font = nullptr;
    std::vector<t_symbol *> recent, favorites;
    int first_recent = 2;
    if (options_ & 0x2) {
        // The font menu: Show Fonts, Clear, the recently used fonts (the
        // current one among them, ticked), the favourites and the current
        // font's "add to favourites".
        const t_dataview_fontpanel &fonts = jdataview_fontpanel();
        t_atom v[k_values];
        if (table_.getCellValues(row_, column_, v, k_values) > 0)
            font = atom_getsym(v);
        // Done before the lists are read, so that the recent list already holds the current font.
        if (font && fonts.addrecent)
            fonts.addrecent(font);
        recent = font_names(fonts.getrecent);
        favorites = font_names(fonts.getfavorites);
        menu.addItem(1, "Show Fonts", !(options_ & 0x10));
        if (options_ & 0x20) {
            menu.addItem(2, "Clear");
            first_recent = 3;
        }
        if (!recent.empty()) {
            menu.addSeparator();
            menu.addSectionHeader("Recently Used:");
            for (size_t i = 0; i < recent.size(); i++)
                menu.addItem(first_recent + int(i), juce::String::fromUTF8(recent[i]->s_name), true, recent[i] == font);
        }
        if (!favorites.empty()) {
            menu.addSeparator();
            menu.addSectionHeader("Favorites:");
            for (size_t i = 0; i < favorites.size(); i++)
                menu.addItem(1000 + int(i), juce::String::fromUTF8(favorites[i]->s_name));
        }
        if (font && font->s_name[0] && std::find(favorites.begin(), favorites.end(), font) == favorites.end()) {
            if (!favorites.empty())
                menu.addSeparator();
            menu.addItem(2000, juce::String::formatted("Add \"%s\" to Favorites", font->s_name));
        }
    } else {
        count = k_menuitems;
        char *flags = nullptr;
        jdataview_getcellmenu(table_.model(), table_.colname(column_), table_.rowref(row_), &count, items.data(),
                              &flags);
        for (kro_int i = 0; i < count; i++) {
            const t_atom *a = &items[size_t(i)];
            // A "-" item becomes a separator but still uses up its number. In A, -, B the item B
            // has id 3, so the id less one is the index in the client's list. A null flags array
            // means that all items are enabled.
            if (a->a_type == A_SYM && !strcmp(atom_getsym(a)->s_name, "-"))
                menu.addSeparator();
            else
                menu.addItem(int(i + 1), juce::String::fromUTF8(atom_string(a)), !flags || flags[i]);
        }
        if (flags)
            sysmem_freeptr(flags);
        // A list with fewer than two items offers no choice, so no menu opens.
        if (count < 2)
            return;
    }
    // The menu runs the program's loop: the table may be hidden meanwhile
    // (its object freed, its window closed), and this cell deleted with it.
    juce::Component::SafePointer<juce::Component> alive(this);
    int n = dataview_runners().menu(menu, getScreenBounds());
    if (!alive || n <= 0)
        return;
    // Sent only after a choice was made; dismissing the menu changes nothing and notifies nobody.
    table_.notifyBeginChange(row_, column_);
    t_atom a;
    if (options_ & 0x2) {
        if (n == 1) {
            jdataview_updatefontpanelforclient(table_.model(), 1);
        } else if (n == 2) {
            atom_setsym(&a, gensym(""));
            table_.setCellValues(row_, column_, 1, &a);
        } else if (n == 2000 && font) {
            if (jdataview_fontpanel().addfavorite)
                jdataview_fontpanel().addfavorite(font);
        } else if (n >= 1000 && size_t(n - 1000) < favorites.size()) {
            atom_setsym(&a, favorites[size_t(n - 1000)]);
            table_.setCellValues(row_, column_, 1, &a);
        } else if (n >= first_recent && size_t(n - first_recent) < recent.size()) {
            atom_setsym(&a, recent[size_t(n - first_recent)]);
            table_.setCellValues(row_, column_, 1, &a);
        }
    } else if (options_ & 0x1) {
        // An index cell sends the position of the item, the others send the item itself: the third
        // item sends 2 here and items[2] below.
        atom_setlong(&a, n - 1);
        table_.setCellValues(row_, column_, 1, &a);
    } else if (n <= count) {
        table_.setCellValues(row_, column_, 1, &items[size_t(n - 1)]);
    }
    table_.notifyEndChange(row_, column_);
    setState();
    repaint();
}
