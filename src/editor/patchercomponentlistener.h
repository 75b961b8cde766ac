// patchercomponentlistener.h - the gesture listener interface of the canvas:
// every callback takes the canvas and does nothing by default. Listeners are
// not owned by the canvas; they are told `freeingPatcherComponent` when it
// goes (from the last added to the first). Main thread.
#pragma once

class PatcherComponent;
class PatchlineComponent;

class PatcherComponentListener {
public:
    virtual void freeingPatcherComponent(PatcherComponent *) {}
    virtual void mouseEnterOutletArea(PatcherComponent *) {}
    virtual void mouseExitOutletArea(PatcherComponent *) {}
    virtual void mouseEnterInletArea(PatcherComponent *) {}
    virtual void mouseExitInletArea(PatcherComponent *) {}
    virtual void mouseConnectBegin(PatcherComponent *) {}
    virtual void mouseConnectEnd(PatcherComponent *) {}
    virtual void mouseEnterBox(PatcherComponent *) {}
    virtual void mouseExitBox(PatcherComponent *) {}
    virtual void mouseMoveOverBox(PatcherComponent *) {}
    virtual void mouseDownOverBox(PatcherComponent *) {}
    virtual void mouseDragOnBox(PatcherComponent *) {}
    virtual void mouseUpOverBox(PatcherComponent *) {}
    virtual void mouseEnterLine(PatcherComponent *) {}
    virtual void mouseExitLine(PatcherComponent *) {}
    virtual void mouseDragBoxBegin(PatcherComponent *) {}
    virtual void mouseDraggedBox(PatcherComponent *) {}
    virtual void mouseDragBoxEnd(PatcherComponent *) {}
    virtual void mouseSizeBoxBegin(PatcherComponent *) {}
    virtual void mouseSizedBox(PatcherComponent *) {}
    virtual void mouseSizeBoxEnd(PatcherComponent *) {}
    virtual void freeingLine(PatcherComponent *, PatchlineComponent *) {}
    virtual ~PatcherComponentListener() = default;
};
