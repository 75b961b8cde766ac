// patchercomponent.h - the canvas of one patcher view and the components it
// builds below itself: the viewport, the scrolled content component, the
// world component (65536 x 65536 pixels) and its six layers (background
// boxes, foreground boxes, cords, tools, patching tools, presentation).
//
// The canvas is made and deleted by its "patcherview"; box and cord views are
// made and deleted only by the notification handlers (patchernotify.cpp).
// Scrolling and the canvas size live in patcherviewport.cpp, painting and the
// cord-layer image in patcherpaint.cpp. Main thread only.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "editor/dragrecipient.h"
#include "editor/patchercomponentlistener.h"
#include "editor/selectedcomponentset.h"
#include "editor/zoomablecomponent.h"
#include "kro/jgraphics.h"
#include "kro/object.h"
#include "kro/qelem.h"

class BoxComponent;
class BoxScalingComponent;
class BoxSizingComponent;
class InspectorButtonComponent;
class PaletteTargetComponent;
class PatchlineComponent;
class PatcherComponent;
struct _pvselinfo;

//==============================================================================
// A layer of the world component; the cord layer may paint through an image
// of the visible area that scrolling only patches (its cached image).
class PatcherLayerComponent : public juce::Component {
public:
    explicit PatcherLayerComponent(PatcherComponent *canvas);
    ~PatcherLayerComponent() override;

    bool getBufferComponentAndChildrenToImage() const { return bufferToImage; }
    void setBufferComponentAndChildrenToImage(bool b);
    // Drops the image and the last-position fields.
    void invalidateBufferedImage();

    // The cached paint (image at the visible area), called by the cache.
    void paintCached(juce::Graphics &g);
    bool imageIsDirty() const { return imageDirty; }
    void markDirty() { imageDirty = true; }
    const juce::Image *getBufferImage() const { return bufferImage.get(); }
    float imageOpacity = 1.0f;  // opacity with which the image is drawn

private:
    PatcherComponent *canvas;                   // not owned
    bool bufferToImage = false;                 // paint through the cached image
    std::unique_ptr<juce::Image> bufferImage;   // the cached image, or null
    int lastViewX = 0, lastViewY = 0;           // view position at the last cached paint
    int lastOriginX = 0, lastOriginY = 0;       // content position of canvas (0, 0) then
    double lastZoom = 0;                        // zoom then
    bool imageDirty = false;                    // a repaint inside since the last cached paint
};

//==============================================================================
// The scrolled area: paints the background, grid and hint text below the
// world and the rubber band and drop frame above it; passes mouse and keys on.
class PatcherContentComponent : public juce::Component {
public:
    explicit PatcherContentComponent(PatcherComponent *canvas);
    ~PatcherContentComponent() override;

    void mouseMove(const juce::MouseEvent &e) override;
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void paintOverChildren(juce::Graphics &g) override;
    bool keyPressed(const juce::KeyPress &key) override;

    // Keeps the grid image in step with the grid settings.
    void makeGridBrushImageCurrent();
    const juce::Image *getGridImage() const { return gridImage.get(); }
    int getGridCellWidth() const { return gridCellWidth; }

private:
    PatcherComponent *canvas;                 // not owned
    std::unique_ptr<juce::Image> gridImage;   // tiled grid, null until made
    int gridCellWidth = 0, gridCellHeight = 0;  // zoomed cell the image was made for
    juce::Colour gridColour{juce::Colours::white};  // background colour it was made for
    bool gridLines = false;                   // the "grid" attribute it was made for
};

//==============================================================================
// The canvas's viewport: animated scrolling and drag auto-scroll.
class PatcherViewport : public juce::Viewport, private juce::Timer {
public:
    explicit PatcherViewport(PatcherComponent *canvas);
    ~PatcherViewport() override;

    void notifyLocked() { repaint(); }
    void setViewedComponent(juce::Component *c);
    void enableDragAutoScroll(bool b) { autoScrollEnabled = b; }
    int getViewPositionX() const;
    int getViewPositionY() const;
    void setViewPosition(int x, int y);
    void setViewPosition(int x, int y, int durationMs);
    void setConstrainViewPosition(bool b) { constrainViewPosition = b; }
    void constrainVisibleArea();
    bool isScrolling() const { return scrollEndTime != 0; }

    void mouseDrag(const juce::MouseEvent &e) override;
    void paint(juce::Graphics &g) override;
    void timerCallback() override;

    // The millisecond counter the animation reads; tests replace it.
    static std::function<juce::uint32()> millisecondCounter;

private:
    PatcherComponent *canvas;          // not owned
    bool autoScrollEnabled = false;    // drags outside the visible area scroll
    juce::uint32 scrollEndTime = 0;    // end of the animated scroll; 0 when none
    int scrollTargetX = 0, scrollTargetY = 0;  // its target
    bool constrainViewPosition = true; // the view position is clamped to the content
};

//==============================================================================
class PatcherComponent : public juce::Component, public juce::FileDragAndDropTarget, public DragRecipient {
public:
    // Drags inside the program go to the patcher, with the view (dragrecipient.cpp).
    t_object *getDragReceiver() override;
    t_object *getDragReference() override;
    juce::Point<int> receiverPoint(int x, int y) override;

    PatcherComponent(t_object *patcher, t_object *view);
    ~PatcherComponent() override;

    // Component property names shared by the editor view.
    static const juce::Identifier PROP_SELECTED, PROP_START_X, PROP_START_Y, PROP_DRAGSTART_X, PROP_DRAGSTART_Y,
        PROP_START_WIDTH, PROP_START_HEIGHT, PROP_START_FONTSIZE, PROP_SIZING_BOX, PROP_DRAGGING_BOX,
        PROP_SELECTED_AT_DRAG_START;
    static int s_boxfadetime;        // ms; preference "patcher_boxfadetime"
    static int s_scrollanimatetime;  // ms; preference "patcher_scrollanimatetime"

    //==========================================================================
    // Coordinates.
    double getZoomFactor() const { return zoomController->getZoomFactor(); }
    ZoomController *getZoomController() const { return zoomController.get(); }
    juce::Point<double> worldToCanvas(int x, int y) const { return zoomController->worldToCanvas(x, y); }
    juce::Point<int> canvasToWorld(double x, double y) const { return zoomController->canvasToWorld(x, y); }
    juce::Point<double> componentPositionToCanvas(const juce::Component *c, int x, int y) const;
    juce::Point<int> canvasToComponentPosition(const juce::Component *c, double x, double y) const;
    juce::Point<int> screenToWorld(int x, int y) const;
    juce::Point<int> worldToScreen(int x, int y) const;
    juce::Point<double> screenToCanvas(int x, int y) const;
    juce::Point<int> canvasToScreen(double x, double y) const;
    // Zooms to factor, re-placing everything, and drops the box layers.
    void setZoomFactor(double factor);

    //==========================================================================
    // Accessors.
    PatcherViewport *getViewport() const { return viewport; }
    PatcherContentComponent *getPatcherContentComponent() const { return contentComponent; }
    juce::Component *getWorldComponent() const { return worldComponent; }
    PatcherLayerComponent *getToolsLayer() const { return toolsLayer; }
    PatcherLayerComponent *getPatchingToolsLayer() const { return patchingToolsLayer; }
    PatcherLayerComponent *getCordLayer() const { return cordLayer; }
    PatcherLayerComponent *getForegroundLayer() const { return foregroundLayer; }
    PatcherLayerComponent *getBackgroundLayer() const { return backgroundLayer; }
    PatcherLayerComponent *getPresentationLayer() const { return presentationLayer; }
    t_object *getPatcher() const { return patcher; }
    t_object *getPatcherView() const { return patcherView; }
    t_object *getPatcherController() const { return patcherController; }
    BoxComponent *getCurrentEditBox() const { return currentEditBox; }
    void setCurrentEditBox(BoxComponent *b) { currentEditBox = b; }
    int getMouseNearPlace() const { return mouseNearPlace; }
    int getMouseNearIndex() const { return mouseNearIndex; }
    int getSizingMode() const { return sizingMode; }
    double getLastMouseX() const { return lastMouseX; }
    double getLastMouseY() const { return lastMouseY; }
    bool getForcePaintBackground() const { return forcePaintBackground; }
    bool getLocked() const;
    bool getPresentation() const;
    void setPresentation(bool b);
    void setLocked(bool) {}
    bool getUnlockedInteraction() const;
    bool getBackgroundVisible() const { return backgroundLayer->isVisible(); }
    bool getForegroundVisible() const { return foregroundLayer->isVisible(); }
    bool getConnectionsVisible() const { return connectionsVisible; }
    BoxComponent *boxComponentFromBox(t_object *box) const;
    PatchlineComponent *PatchlineComponentFromPatchline(t_object *line) const;
    const std::vector<BoxComponent *> &getBoxComponents() const { return boxComponentList; }
    const std::vector<PatchlineComponent *> &getPatchlineComponents() const { return cordComponentList; }
    int getCurrentBoxes(kro_int *count, t_atom **list);
    BoxComponent *getFocusedChildBoxComponent() const;
    void addPatcherComponentListener(PatcherComponentListener *l);
    void removePatcherComponentListener(PatcherComponentListener *l);
    int getNumListeners() const { return static_cast<int>(listeners.size()); }
    static juce::Colour getBoxSelectionColour();
    static juce::Colour getAssistanceBackgroundColour();
    static juce::Colour getAssistanceTextColour();
    // The gate asked by a box view before it takes the keyboard focus (the
    // toolkit's own focus handlers stay visible beside it).
    using juce::Component::focusGained;
    using juce::Component::focusLost;
    bool focusGained(FocusChangeType cause, BoxComponent *view);
    bool focusLost(FocusChangeType cause, BoxComponent *view);

    //==========================================================================
    // Selection: the sets of selected boxes and cords, and their atom lists.
    SelectedComponentSet &getSelectedBoxSet() { return selectedBoxes; }
    SelectedComponentSet &getSelectedCordSet() { return selectedCords; }
    kro_int getSelectedBoxes(kro_int *count, t_atom **atoms, kro_int leading, kro_int trailing);
    kro_int getSelectedLines(kro_int *count, t_atom **atoms);
    kro_int setSelectedBoxes(kro_int count, t_atom *atoms);
    kro_int setSelectedLines(kro_int count, t_atom *atoms);
    int boxselectcount() const { return selectedBoxes.getNumSelected(); }
    int lineselectcount() const { return selectedCords.getNumSelected(); }

    //==========================================================================
    // Clipboard commands and the menus' questions (patchereditcommands.cpp).
    void menu_cut();
    void menu_copy(bool compressed);
    void menu_paste(bool contextual);
    void menu_clear();
    void menu_dup();
    // The repeat state of menu_dup (x, y, width, height of the last duplicated span).
    const double *getDuplicateOffset() const { return duplicateOffset; }
    // Fills every field of the summary (patcherviewcommands.h).
    void menu_selectioninfo(_pvselinfo *info);
    bool canAnySelectedMoveForward();
    bool canAnySelectedMoveBackward();
    bool isScaleActive() const;       // the scaling tool is shown, scaling
    bool isScaleSpaceActive() const;  // the scaling tool is shown, scaling the spacing
    // Switches the scaling tool (scaling, or scaling the spacing) on or off.
    void menu_scale();
    void menu_scalespace();
    BoxScalingComponent *getScalingTool() const { return scalingTool; }
    void deleteScalingTool();

    //==========================================================================
    // Editing commands on the selection (patchereditmenu.cpp): each is one
    // controller call, an undoable step, or a message to boxes, cords or the view.
    void deleteSelection();
    void menu_pastereplace();
    void menu_pastefrom(t_symbol *name);
    void menu_pastepic();
    void menu_undo();
    void menu_redo();
    void menu_bringtofront() { bringSelectedToFront(); }
    void menu_sendtoback() { sendSelectedToBack(); }
    void menu_bringforward() { bringSelectedForward(); }
    void menu_sendbackward() { sendSelectedBackward(); }
    void bringSelectedToFront();
    void sendSelectedToBack();
    void bringSelectedForward();
    void sendSelectedBackward();
    void menu_hide() { hideOrShowSelectedObjects(true); }
    void menu_show() { hideOrShowSelectedObjects(false); }
    void hideOrShowSelectedObjects(bool hide);
    void menu_addtopresentation() { addOrRemoveToPresentation(true); }
    void menu_removefrompresentation() { addOrRemoveToPresentation(false); }
    void addOrRemoveToPresentation(bool add);
    void menu_ignoreclick() { setIgnoreClickOnSelectedObjects(true); }
    void menu_respondtoclick() { setIgnoreClickOnSelectedObjects(false); }
    void setIgnoreClickOnSelectedObjects(bool ignore);
    void menu_includebg();
    void menu_excludebg();
    void menu_lockbg();
    void menu_fixwidth();
    void menu_lineup();
    void menu_lineupconnections();
    void menu_setdefaults();
    void menu_wcolor(kro_int index);
    void menu_font(double size, kro_int face);
    void menu_hideobjectconnections() { showObjectConnections(false); }
    void menu_showobjectconnections() { showObjectConnections(true); }
    void menu_hideforeground() { setForegroundVisible(false); }
    void menu_showforeground() { setForegroundVisible(true); }
    void menu_showfg();
    void menu_hidebackground() { setBackgroundVisible(false); }
    void menu_showbackground() { setBackgroundVisible(true); }
    void menu_showbg();
    void scrollSelectedObjectsIntoView(bool animate);
    void ZoomTo(double factor);
    void menu_addwiretap(kro_int kind);
    void menu_removewiretap();
    void menu_disablewiretap();
    void sendToSelectedLines(t_symbol *message, kro_int a, kro_int b);
    void menu_help();
    void menu_reference();
    void menu_queryselected();
    void menu_prototype(t_symbol *name);
    void menu_saveprototype();
    void menu_listprototypes(t_object *menu, t_symbol *command);
    void menu_dialog(bool naming);
    void listboxcontext(t_object *menu, t_symbol *command);
    void menu_listboxcontextitems(t_object *menu, t_symbol *command);
    void boxContextualMenu(const juce::MouseEvent &) {}
    void lineContextualMenu(const juce::MouseEvent &) {}
    void lockedContextualMenu(const juce::MouseEvent &) {}
    void genericContextualMenu(const juce::MouseEvent &) {}

    //==========================================================================
    // Encapsulation (encapsulate.cpp): the selection into a subpatcher box,
    // and subpatcher boxes back into their patcher.
    void menu_encapsulate();
    void menu_deencapsulate();

    //==========================================================================
    // Moving and sizing boxes through the controller (patchermovesize.cpp):
    // each change is applied from the start rectangles kept on the views, so
    // nothing accumulates; a whole gesture is one undo step.
    void beginMoveBoxes(kro_int count, const t_atom *atoms, const char *verb);
    void beginMoveSelectedBoxes();
    void moveBoxes(double dx, double dy);
    void endMoveBoxes();
    void beginSizeBoxes(kro_int count, const t_atom *atoms, int mode);
    void beginSizeSelectedBoxes(int mode);
    void sizeBoxes(double dx, double dy);
    void endSizeBoxes();
    void finishMoveOrSizeObjects();
    bool isMovingBoxes() const { return movingBoxes; }
    bool isSizingBoxes() const { return sizingBoxes; }
    bool getGestureTransactionOpen() const { return gestureTransactionOpen; }
    void setDuplicatedThisDrag(bool b) { duplicatedThisDrag = b; }

    //==========================================================================
    // Connecting patch cords (patcherconnect.cpp): the pending cord follows
    // the mouse from an outlet and is handed to the controller at an inlet.
    void startConnecting(t_object *box, int outlet, const juce::MouseEvent &e);
    void insertPendingLineEndpoint(const juce::MouseEvent &e);
    void updatePendingLineEndpoint(const juce::MouseEvent &e);
    void updateHighlightedInlet(double x, double y);
    void finishPendingLine(bool cancel);
    PatchlineComponent *getPatchLineForMouseEvent(const juce::MouseEvent &e, int *segment);
    void handleClickOnPatchline(const juce::MouseEvent &e, PatchlineComponent *cord, int segment);
    void handleDragPatchline(const juce::MouseEvent &e);
    t_object *getPendingCord() const { return pendingCord; }
    bool getSegmentedCord() const { return segmentedCord; }
    PatchlineComponent *getDraggedCord() const { return draggedCord; }
    // The gestures' share of cords: a press on an outlet, and every mouse
    // event while a cord is pending (view null: on empty canvas). True when
    // the event was used.
    bool connectMouseDown(const juce::MouseEvent &e, BoxComponent *view);
    bool connectMouseDrag(const juce::MouseEvent &e);
    bool connectMouseUp(const juce::MouseEvent &e, BoxComponent *view);
    bool connectMouseMove(const juce::MouseEvent &e);
    // Ends a segment drag at the mouse-up (its transaction and fields).
    void endDragPatchline();

    //==========================================================================
    // Mouse: the canvas's own events and those offered by box views (each
    // box-taking handler answers whether the box's object gets the event).
    void mouseDown(const juce::MouseEvent &e) override;
    void mouseDrag(const juce::MouseEvent &e) override;
    void mouseUp(const juce::MouseEvent &e) override;
    void mouseMove(const juce::MouseEvent &e) override;
    void mouseDoubleClick(const juce::MouseEvent &) override {}
    bool mouseDown(const juce::MouseEvent &e, BoxComponent *view, int part, int argument, bool editable);
    bool mouseDrag(const juce::MouseEvent &e, BoxComponent *view);
    bool mouseUp(const juce::MouseEvent &e, BoxComponent *view);
    bool mouseMove(const juce::MouseEvent &e, BoxComponent *view);
    // The toolkit's own handlers of these names stay visible beside the
    // box views' ones.
    using juce::Component::mouseEnter;
    using juce::Component::mouseExit;
    using juce::Component::mouseWheelMove;
    bool mouseEnter(const juce::MouseEvent &e, BoxComponent *view);
    bool mouseExit(const juce::MouseEvent &e, BoxComponent *view);
    bool mouseDoubleClick(const juce::MouseEvent &e, BoxComponent *view);
    bool mouseWheelMove(const juce::MouseEvent &e, float x, float y, BoxComponent *view);
    bool keyPressed(const juce::KeyPress &key) override;
    bool keyPressed(const juce::KeyPress &key, BoxComponent *view);
    bool keyStateChanged(bool isKeyDown) override;
    // Tab from a field in the canvas goes on to the window's toolbar.
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    // Keys whose key-down went to the key objects and whose key-up has not
    // (shared by every canvas; no key code twice).
    static juce::Array<juce::KeyPress> s_current_keys_down;
    // Text editing handed to and from box views (patcherkeys.cpp).
    void beginEditBox(t_object *box, const char *text);
    BoxComponent *endEditBox();
    // The edited text's selection (start to end; an end below 0 or past the
    // text is the end of the text) and caret; nothing without an edit.
    void setEditBoxHighlightedRegion(int start, int end);
    void setEditBoxCaretPosition(int position);
    BoxComponent *getMouseDownBox() const { return mouseDownBox; }
    void updateMouseNearParameters(int part, juce::Component *c, int argument);
    juce::Component *getMouseNearComponent() const { return mouseNearComponent; }
    BoxComponent *getMouseNearBox() const;
    PatchlineComponent *getMouseNearLine() const;
    bool getEditOnMouseUp() const { return editOnMouseUp; }
    bool getMouseIsDown() const { return mouseIsDown; }

    //==========================================================================
    // Selection and gestures of the unlocked canvas (patchergestures.cpp).
    // Selects the eligible boxes and cords (all, or those meeting rect, a
    // rectangle of world pixels), toggling against the selection at the
    // drag's start when toggle is set. Nothing in a locked view.
    void selectWithin(bool boxes, bool cords, const juce::Rectangle<int> *rect, bool toggle);
    void menu_selectall();
    // Asks the view for the object palette at the event's canvas point.
    void showObjectPalette(const juce::MouseEvent &e);
    void repaintDragRect();
    // Presentation handles of a box view: eight while it is selected in
    // presentation, none otherwise.
    void updateSizingHandles(BoxComponent *view);

    //==========================================================================
    // Markers (patchermarkers.cpp) and the hover sizing handle (patchergestures.cpp).
    InspectorButtonComponent *getInspectorButton() const { return inspectorButton; }
    void showInspectorButton(BoxComponent *view);
    void deleteInspectorButton();
    BoxSizingComponent *getSizingTool() const { return sizingTool; }
    void showSizingTool(BoxComponent *view, int mode);
    void deleteSizingTool();
    // Deletes the hover handle when handle is non-null and one is shown.
    void removeBoxSizingTool(BoxSizingComponent *handle);
    // Deletes the overlays that sit on view (when the view goes).
    void removeOverlaysOfBox(BoxComponent *view);
    // Deletes the inspector button and the hover handle.
    void removeHoverOverlays();
    PaletteTargetComponent *getPaletteTarget() const { return paletteTarget; }
    void showTarget(int x, int y);
    void hideTarget();

    //==========================================================================
    // Files dragged from the desktop: interest only.
    bool isInterestedInFileDrag(const juce::StringArray &) override { return true; }
    void filesDropped(const juce::StringArray &, int, int) override {}

    //==========================================================================
    // Scrolling and the canvas size (patcherviewport.cpp).
    void resized() override;
    void updateBounds(bool deferred);
    void doUpdateBounds();
    void patcherviewnotify_viewspan() { doUpdateBounds(); }
    // The model told of a change, which may move the span of its boxes and
    // cords: every bounds update walks them again until the deferred one has
    // run (the change may not be complete while it is told, a box is freed
    // after it is told so), whose walk is kept.
    void boxSpanChanged() { boxSpanValid = boxSpanSettled = false; }
    void scrollViewportTo(const t_pt *point, bool animate);
    void scrollViewportToShow(const t_rect *rect, bool animate);
    juce::Point<double> getVisibleCenterPoint() const;
    void setMovingOrSizing(bool b) { movingOrSizing = b; }

    //==========================================================================
    // Painting (patcherpaint.cpp).
    void paint(juce::Graphics &g) override;
    juce::Colour getCurrentBackgroundColour() const;
    void updateWhetherCordsLayerIsBufferedToImage();
    juce::Image createPatcherSnapshot(const t_rect *area);
    void freeCachedImages();
    bool getRubberBandActive() const { return rubberBandActive; }
    juce::Rectangle<int> getRubberBand() const { return rubberBand; }
    bool getDragAndDropActive() const { return dragAndDropActive; }
    void setDragAndDropActive(bool b);

    //==========================================================================
    // Notification handlers (patchernotify.cpp).
    void boxnotify_newobject(t_object *box);
    void boxnotify_free(t_object *box);
    void boxnotify_rect(t_object *box);
    void boxnotify_presentation_rect(t_object *box);
    void boxnotify_hidden(t_object *box);
    void boxnotify_presentation(t_object *box);
    void boxnotify_zorder(t_object *box);
    void boxnotify_background(t_object *box);
    void boxnotify_canhilite(t_object *box);
    void boxnotify_ignoreclick(t_object *box);
    void boxnotify_redraw(t_object *box);
    void boxnotify_redrawcontents(t_object *box);
    void boxnotify_color(t_object *box);
    void boxnotify_textfield(t_object *box);  // textcolor, textchanged, readonly, ...
    void boxnotify_textmargins(t_object *box);
    void boxnotify_annotation(t_object *box);
    void boxnotify_inletoutlet(t_object *box);
    void boxnotify_useimagebuffer(t_object *box);
    void boxnotify_opaque(t_object *box);
    void boxnotify_grabfocus(t_object *box);
    void boxnotify_showcaption(t_object *box);
    void boxnotify_hidecaption(t_object *box);
    void boxnotify_outline(t_object *box);
    void boxnotify_fontchanged(t_object *) {}
    void linenotify_newobject(t_object *line);
    void linenotify_free(t_object *line);
    void linenotify_linechanged(t_object *line);
    void linenotify_hidden(t_object *line);
    void linenotify_color(t_object *line);
    void linenotify_addwiretap(t_object *line);
    void linenotify_removewiretap(t_object *line);
    void linenotify_pulsate(t_object *line);
    void patchernotify_free() {}
    void patchernotify_dirty() {}
    void patchernotify_rect() {}
    void patchernotify_bgcolor() { repaint(); }
    void patchernotify_bglocked();
    void patcherviewnotify_grid() { repaint(); }
    void patcherviewnotify_presentation() { updateVisibilityOfContent(true, true); }
    void patcherviewnotify_activate(bool active)
    {
        if (!active)
            finishPendingLine(true);
    }
    void patcherviewnotify_locked();
    void setForegroundVisible(bool visible);
    void setBackgroundVisible(bool visible);
    void setConnectionsVisible(bool visible);
    void updateVisibilityOfContent(bool animate, bool updateBounds);
    void notifySelectionChanged();

    // Highlighting: a tinge over a canvas rect (first scrolled into view when
    // scroll is set, animated when animate is); it fades by itself unless
    // stay is set. The tinge deletes itself; fadeTinge ignores one that is gone.
    juce::Component *tinge(const t_rect &r, bool scroll, bool animate, bool stay);
    void fadeTinge(juce::Component *t);

    // Fades c out (hiding it) or in over ms; without a window the change is immediate.
    static void fadeComponent(juce::Component *c, bool in, int ms);

private:
    friend class PatcherViewport;
    // Calls one listener callback on every listener, the last added first.
    void callListeners(void (PatcherComponentListener::*call)(PatcherComponent *));
    // Duplicates the selection in place: the first step of an Alt drag.
    void duplicateForDrag();
    static void updateBoundsForPatcherComponent(PatcherComponent *c);
    // The span of every box and cord shown (jpatcher_boxspan), walked again
    // only after boxSpanChanged or when the view's lock or presentation differs.
    const t_rect &getBoxSpan();
    void defineOncePerProcess();
    void setBoxInterception(BoxComponent *view, bool locked);

    t_object *patcher;                  // the patcher shown; not owned
    t_object *patcherView;              // the owning "patcherview"; not owned
    t_object *patcherController = nullptr;  // the patcher's controller; not owned
    bool connectionsVisible = true;     // cords shown while unlocked
    std::unique_ptr<ZoomController> zoomController;  // owned
    PatcherViewport *viewport = nullptr;            // owned as a child
    PatcherContentComponent *contentComponent = nullptr;  // owned by the viewport
    juce::Component *worldComponent = nullptr;      // owned by the content component
    PatcherLayerComponent *backgroundLayer = nullptr, *foregroundLayer = nullptr, *cordLayer = nullptr,
                          *toolsLayer = nullptr, *patchingToolsLayer = nullptr,
                          *presentationLayer = nullptr;  // owned by the world component
    std::unordered_map<t_object *, BoxComponent *> boxComponents;        // box -> view; views not owned here
    std::unordered_map<t_object *, PatchlineComponent *> cordComponents;  // cord -> view
    std::vector<BoxComponent *> boxComponentList;         // every box view, in creation order
    std::vector<PatchlineComponent *> cordComponentList;  // every cord view, in creation order
    SelectedComponentSet selectedBoxes, selectedCords;    // the two selections
    std::vector<BoxComponent *> currentBoxes;             // boxes of the move or size in progress
    bool rubberBandActive = false;                        // a rubber band is dragged
    juce::Rectangle<int> rubberBand;                      // it, in world coordinates
    juce::Component *mouseNearComponent = nullptr;        // box or cord view under the mouse
    int mouseNearPlace = 0, mouseNearIndex = 0;           // its hit part and argument
    BoxComponent *mouseDownBox = nullptr;                 // the box that gets the mouse-up
    int dragKind = 0, dragArgument = 0;                   // hit part and argument of the gesture
    juce::ModifierKeys mouseDownModifiers;                // modifiers of the gesture
    std::optional<juce::MouseInputSource> mouseDownSource;  // source of the last box mouse-down
    int mouseDownX = 0, mouseDownY = 0;                   // last mouse-down, world coordinates
    BoxComponent *currentEditBox = nullptr;               // box whose text is edited
    int lastMouseX = 0, lastMouseY = 0;                   // last mouse position, world coordinates
    bool mouseIsDown = false;                             // a button is held in this canvas
    bool dragAndDropActive = false;                       // a drag from outside hovers the canvas
    int sizingMode = 9;                                   // handle of the size gesture; 9 none
    std::vector<PatcherComponentListener *> listeners;    // not owned, no duplicates
    t_qelem *boundsQueueElement = nullptr;                // runs the deferred bounds update; owned
    bool movingOrSizing = false;                          // bounds updates wait meanwhile
    t_rect boxSpan{0, 0, 0, 0};                           // the span last walked
    bool boxSpanValid = false;                            // it still holds
    bool boxSpanSettled = true;                           // no change told since the deferred update
    bool boxSpanLocked = false, boxSpanPresentation = false;  // the view's state it was walked in
    double duplicateOffset[4] = {0, 0, 0, 0};             // repeated duplication state
    bool mouseUpPending = false;                          // pop-up click bookkeeping
    bool editOnMouseUp = false;                           // the mouse-up starts text editing
    bool movingBoxes = false, sizingBoxes = false;        // a move or size operation runs
    bool gestureTransactionOpen = false;                  // the gesture opened an undo transaction
    bool duplicatedThisDrag = false;                      // the dragged boxes are fresh duplicates
    BoxScalingComponent *scalingTool = nullptr;           // owned (tools layer); null when none
    bool shiftDragSelected = false;                       // Shift added the box at the mouse-down
    InspectorButtonComponent *inspectorButton = nullptr;  // owned (tools layer); null when none
    BoxSizingComponent *sizingTool = nullptr;             // the hover handle; owned; null when none
    PaletteTargetComponent *paletteTarget = nullptr;      // owned (tools layer); null when none
    bool forcePaintBackground = false;                    // set while a snapshot is taken
    void showObjectConnections(bool visible);
    t_object *pendingCord = nullptr;                      // the cord being connected; owned until completed
    bool segmentedCord = false;                           // it is laid out in segments
    PatchlineComponent *draggedCord = nullptr;            // the cord whose segment is dragged
    int draggedSegment = 0;                               // that segment

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatcherComponent)
};
