// boxcomponent.h - the view of one box in one patcher view: placed at the
// box's rectangle grown by a margin of 3 canvas units, it paints the box
// through its object ("paint" with the view's drawing context set) between
// the frame and background layers it caches, and passes the mouse and keys
// to the object once the canvas lets it. Owns its text field component and
// its table of box layers. Main thread.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_map>

#include "editor/dragrecipient.h"
#include "editor/zoomablecomponent.h"
#include "kro/jbox.h"

class PatcherComponent;
class TextfieldComponent;
class ToolbarCaptionComponent;

class BoxComponent : public SelectableComponent, public juce::TooltipClient, public DragRecipient {
public:
    // Drags inside the program go to the box, with the view (dragrecipient.cpp).
    t_object *getDragReceiver() override;
    t_object *getDragReference() override;

    BoxComponent(PatcherComponent *canvas, t_object *box);
    ~BoxComponent() override;

    static constexpr double margin = 3.0;  // canvas units on each side of the box
    // While set (the tooltip search), every point of the rectangle hits.
    static inline bool s_wholeRectHitTest = false;
    static double getMargin() { return margin; }

    t_object *getBox() const { return box; }
    t_object *getObject() override { return box; }
    t_symbol *getType() override;
    bool canSelect() override;
    void selectionStatusChanged(bool) override { invalidateFrame(); }
    PatcherComponent *getPatcherComponent() const { return canvas; }
    TextfieldComponent *getTextfieldComponent() const { return textfieldComponent; }

    //==========================================================================
    void paint(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void paintOverChildren(juce::Graphics &g, const juce::AffineTransform &transform) override;
    void getBoundsCanvasRelative(double &x, double &y, double &w, double &h) override;
    bool hitTest(int x, int y) override;
    void resized() override;

    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseEnter(const juce::MouseEvent &e) override;
    void mouseExit(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    void mouseWheelMove(const juce::MouseEvent &e, const juce::MouseWheelDetails &w) override;
    bool keyPressed(const juce::KeyPress &key) override;
    // Text editing in the box (key: the first typed key, or null).
    void beginEdit(const juce::KeyPress *key);
    void insertText(const char *text);

    juce::String getTooltip() override;

    //==========================================================================
    // Text editing (textfieldcomponent.cpp): ends the text field's edit; the
    // object's key filter (false: the key is eaten; it may change the key);
    // what the text field reports.
    void endEdit();
    bool keyPressedFilter(juce::KeyPress &key);
    void textfieldComponentNotifyTextChanged(const char *text);
    void textfieldComponentNotifyTextChangedFromMenuCommand();
    void textfieldComponentMouseDownOnCharacter(int index, juce::juce_wchar ch, const juce::String &word);
    // The quick-reference menu of inlet index (boxinletmenu.cpp); extended
    // (the box's own lines, attributes that cannot be set) with Alt.
    void showInletMenu(int index, bool extended);

    //==========================================================================
    // Notifications from the canvas's handlers.
    void notify_rect() { updateComponentBounds(); }
    void notify_presentation_rect();
    void notify_textfield();
    void notify_textmargins();
    void notify_canhilite(bool locked);
    void notify_locked(bool locked);
    void notify_presentation();
    void invalidateFrame();
    void invalidateBG();
    void repaintCanvasInset(double inset);

    //==========================================================================
    // Box layers: name -> "boxlayer" object of this box in this view.
    t_object *getLayer(t_symbol *name, bool create);
    kro_int removeLayer(t_symbol *name);
    kro_int invalidateLayer(t_symbol *name);
    void invalidateAllLayers();

    // The object's own toolkit control shown over the box (a contained
    // component): the previous one is deleted; the new one becomes a
    // visible, owned child laid out over the box, taking no clicks while the
    // view is unlocked. Null removes it.
    void setContainedComponent(juce::Component *component);
    juce::Component *getContainedComponent() const { return containedComponent; }

    // The caption (boxcaption.cpp): one bubble for every box view, shown
    // below (x, y, w, h), a rectangle relative to this view's screen
    // position (w or h of 0: the view's own). The same text and rectangle
    // as the caption shown keep it; anything else makes a new one.
    void showCaption(const char *text, int x, int y, int w, int h);
    void hideCaption();
    static ToolbarCaptionComponent *getCaption();
    // Deletes the caption when view showed it (the view is going).
    static void dropCaptionOf(const BoxComponent *view);

    // The pixel margin round(3 x zoom) and that margin in canvas units.
    int pixelMargin() const;
    double canvasMargin() const;

    // Pointer warps of drag-delta gestures; tests replace it.
    static std::function<void(int, int)> setMousePosition;

private:
    t_rect boxRect() const;
    juce::AffineTransform boxTransform(const juce::AffineTransform &paintTransform) const;
    void paintFrame(t_jgraphics *g, const t_jboxdrawparams &p);
    void paintLayer(t_jgraphics *g, t_symbol *name, const t_jboxdrawparams &p, bool body, bool frame);
    void invalidateFrameIfChanged(const t_jboxdrawparams &p);
    void layoutContainedComponent();
    void updateContainedClicks(bool locked);
    void sendMouse(t_symbol *msg, const juce::MouseEvent &e, juce::Point<int> at, double x1 = 0, double x2 = 0);

    PatcherComponent *canvas;                           // not owned
    t_object *box;                                      // the model box; not owned
    TextfieldComponent *textfieldComponent = nullptr;   // owned child, or null
    juce::Component *containedComponent = nullptr;      // owned child, or null
    bool containedClicks = true;                        // its own click settings when added
    bool containedChildClicks = true;
    std::unordered_map<t_symbol *, t_object *> layers;  // name -> layer object, owned
    t_jboxdrawparams bgParams{};                        // params the background layer was drawn with
    t_jboxdrawparams frameParams{};                     // params the frame layer was drawn with
    char frameDragOver = 0;                             // drag-over flag when the frame was drawn
    bool hasFocus = false;                              // "focusgained" was sent
    juce::Point<int> dragOrigin;                        // screen point of the last drag-delta step
    juce::Point<int> mouseDownScreen;                   // screen point of the mouse-down
    bool dragDelta = false;                             // a drag-delta gesture is under way

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BoxComponent)
};
