// patcherpaint.cpp - what the canvas paints itself: the background (the
// patcher's colour when locked; the editing colour, the negative-coordinate
// strips, the axes, a pre-tiled grid and the empty-patcher hint when
// unlocked), the rubber band and drop frame, and the cord layer's image of
// the visible area, which scrolling only shifts and patches with the newly
// exposed strips. Main thread only.
#include <algorithm>
#include <cmath>

#include "editor/boxcomponent.h"
#include "editor/patchercomponent.h"
#include "editor/patchlinecomponent.h"
#include "kro/attrargs.h"
#include "kro/jbox.h"
#include "kro/jgraphics.h"
#include "kro/jpatcher_accessors.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"
#include "patcher/jpatcher_internal.h"
#include "graphics/jgraphics_internal.h"

//==============================================================================
// The cord layer's image, hooked in as the toolkit's cached component image:
// every repaint inside the layer marks it dirty; painting goes through it.
namespace {
// The component owns its cached image object, so the layer outlives this cache and the reference
// stays valid. The pixels themselves belong to the layer; this class only forwards painting and
// sets the dirty mark.
class LayerImageCache : public juce::CachedComponentImage {
public:
    explicit LayerImageCache(PatcherLayerComponent &l) : layer(l) {}
    void paint(juce::Graphics &g) override { layer.paintCached(g); }
    bool invalidateAll() override
    {
        layer.markDirty();
        return true;
    }
    bool invalidate(const juce::Rectangle<int> &) override
    {
        // The rectangle is not kept, as paintCached takes the area to redraw from the clip when it
        // paints. Returning true lets the repaint request go on to the window; with false no paint
        // would follow.
        layer.markDirty();
        return true;
    }
    void releaseResources() override {}

private:
    PatcherLayerComponent &layer;  // the layer that owns this cache
};
}  // namespace

PatcherLayerComponent::PatcherLayerComponent(PatcherComponent *c) : canvas(c) {}

PatcherLayerComponent::~PatcherLayerComponent()
{
    // Deletes the views that are still children of the layer. Code that deletes a view earlier
    // relies on the component's destructor taking it out of its parent, so it is not deleted
    // twice.
    deleteAllChildren();
    setBufferComponentAndChildrenToImage(false);
}

void PatcherLayerComponent::setBufferComponentAndChildrenToImage(bool b)
{
    if (b == bufferToImage)
        return;
    bufferToImage = b;
    invalidateBufferedImage();
    // Hands the new cache to the component, which deletes the previous one; a null pointer returns
    // the layer to plain painting.
    setCachedComponentImage(b ? new LayerImageCache(*this) : nullptr);
}

void PatcherLayerComponent::invalidateBufferedImage()
{
    // A missing image makes the next paintCached redraw everything, so the zeroed positions are
    // never used to shift old pixels.
    bufferImage.reset();
    lastViewX = lastViewY = lastOriginX = lastOriginY = 0;
}

void PatcherLayerComponent::paintCached(juce::Graphics &g)
{
    PatcherViewport *vp = canvas->getViewport();
    juce::Component *content = canvas->getPatcherContentComponent();
    if (!bufferToImage || !vp || !content) {
        // paintEntireComponent draws the layer and its children without asking the cached image,
        // so calling it from the cache's own paint does not recurse.
        paintEntireComponent(g, false);
        return;
    }
    const int vx = vp->getViewPositionX(), vy = vp->getViewPositionY();
    const int vw = std::max(1, vp->getViewWidth()), vh = std::max(1, vp->getViewHeight());
    const double z = canvas->getZoomFactor();
    // The content's corner in layer coordinates. Added to the view position it gives the place of
    // the visible area in the layer, which is where the image belongs.
    const juce::Point<int> l = getLocalPoint(content, juce::Point<int>{0, 0});
    const juce::Point<int> o = canvas->canvasToComponentPosition(content, 0, 0);
    // How far the cords moved against the visible area since the last paint. Scrolling from 100 to
    // 130 with the origin still gives dx = 30. If the content grows by 50 on the left and both
    // view and origin move by 50, dx is 0 and the image can stay.
    const int dx = (vx - lastViewX) - (o.x - lastOriginX), dy = (vy - lastViewY) - (o.y - lastOriginY);
    lastOriginX = o.x, lastOriginY = o.y, lastViewX = vx, lastViewY = vy;
    bool full = z != lastZoom;
    lastZoom = z;
    if (bufferImage && (bufferImage->getWidth() != vw || bufferImage->getHeight() != vh))
        bufferImage.reset();
    if (!bufferImage) {
        // The pixels start out undefined, because the full redraw forced on the next line clears
        // them first.
        bufferImage = std::make_unique<juce::Image>(isOpaque() ? juce::Image::RGB : juce::Image::ARGB, vw, vh, false);
        imageDirty = full = true;
    }
    const bool moved = dx != 0 || dy != 0;
    // A zoom change redraws the whole image even when no child asked for a
    // repaint (views that are not showing move without repainting).
    if (moved || imageDirty || full) {
        const juce::Rectangle<int> whole = bufferImage->getBounds();
        juce::Graphics ig(*bufferImage);
        juce::RectangleList<int> region;
        if (full) {
            bufferImage->clear(whole);
            region.add(whole);
        } else if (dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer *>(&g.getInternalContext())) {
            // The clip is in layer coordinates; taking off the corner of the visible area turns it
            // into image coordinates. With that corner at 400, a clip starting at 450 becomes 50.
            region.add(g.getClipBounds() - juce::Point<int>{vx + l.x, vy + l.y});
            if (moved) {
                // After a pure scroll no cord has changed, so the clip is dropped and only the
                // exposed strips are drawn. If cords changed too, their area is kept, and an area
                // that covers the whole image makes the shift pointless.
                if (!imageDirty)
                    region.clear();
                if (!region.containsRectangle(whole)) {
                    // Copies the part that is still visible to its new place. With dx = 30 and a
                    // width of 800, columns 30 to 799 move to 0 to 769; subtracting the kept
                    // rectangle, which spans -30 to 769, leaves columns 770 to 799 to be drawn.
                    bufferImage->moveImageSection(0, 0, dx, dy, vw, vh);
                    juce::RectangleList<int> exposed(whole);
                    exposed.subtract(juce::Rectangle<int>{-dx, -dy, vw, vh});
                    region.add(exposed);
                }
            }
            region.clipTo(whole);
            // From 20 rectangles on, their bounding box is redrawn instead: more pixels, but a
            // single simple clip.
            if (region.getNumRectangles() >= 20) {
                const juce::Rectangle<int> box = region.getBounds();
                ig.reduceClipRegion(box);
                bufferImage->clear(box);
            } else {
                region.consolidate();
                ig.reduceClipRegion(region);
                for (const juce::Rectangle<int> &r : region)
                    bufferImage->clear(r);
            }
        }
        // Moves the drawing so that the top left of the visible area lands on image pixel 0, 0.
        // The true below ignores the layer's own alpha, which must not be drawn into the stored
        // pixels.
        ig.setOrigin({-(vx + l.x), -(vy + l.y)});
        paintEntireComponent(ig, true);
        imageDirty = false;
    }
    // Only the alpha of this colour matters: it sets the opacity with which the image is drawn.
    g.setColour(juce::Colours::black.withAlpha(imageOpacity));
    g.drawImageAt(*bufferImage, vx + l.x, vy + l.y);
}

//==============================================================================
// The content component.

PatcherContentComponent::PatcherContentComponent(PatcherComponent *c) : canvas(c) {}

PatcherContentComponent::~PatcherContentComponent() { deleteAllChildren(); }

// The events are passed on unchanged, so their coordinates are still relative to this component
// and not to the canvas.
void PatcherContentComponent::mouseMove(const juce::MouseEvent &e) { canvas->mouseMove(e); }
void PatcherContentComponent::mouseDown(const juce::MouseEvent &e) { canvas->mouseDown(e); }
void PatcherContentComponent::mouseDrag(const juce::MouseEvent &e) { canvas->mouseDrag(e); }
void PatcherContentComponent::mouseUp(const juce::MouseEvent &e) { canvas->mouseUp(e); }
void PatcherContentComponent::mouseDoubleClick(const juce::MouseEvent &e) { canvas->mouseDoubleClick(e); }
bool PatcherContentComponent::keyPressed(const juce::KeyPress &key) { return canvas->keyPressed(key); }

// A colour of the patcher read by getter, or white when it gives none.
static juce::Colour patcher_colour(t_object *p, kro_int (*getter)(t_object *, t_jrgba *))
{
    t_jrgba c{1, 1, 1, 1};
    if (!p || getter(p, &c) != 0)
        return juce::Colours::white;
    return juce_color_from_jrgba(c);
}

juce::Colour PatcherComponent::getCurrentBackgroundColour() const
{
    return patcher_colour(patcher, getLocked() ? jpatcher_get_bgcolor : jpatcher_get_editing_bgcolor);
}

void PatcherContentComponent::paint(juce::Graphics &g)
{
    t_object *view = canvas->getPatcherView();
    t_object *p = canvas->getPatcher();
    if (canvas->getLocked()) {
        t_object *holder = nullptr;
        if (view && object_getmethod(view, gensym("getholder")))
            object_method(view, gensym("getholder"), &holder);
        static t_symbol *const s_paintsbackground = gensym("paintsbackground");
        // A holder that says it paints the background itself is left to do so, and nothing is
        // filled here. createPatcherSnapshot sets the force flag so that its image gets a
        // background in any case.
        if (!canvas->getForcePaintBackground() && holder && object_getmethod(holder, s_paintsbackground) &&
            object_method(holder, s_paintsbackground))
            return;
        g.fillAll(patcher_colour(p, jpatcher_get_bgcolor));
        return;
    }
    const juce::Point<int> o = canvas->canvasToComponentPosition(this, 0, 0);
    const int w = getWidth(), h = getHeight();
    g.setColour(juce::Colours::cornsilk);
    // With the origin at (100, 60) in an area of 800 by 600, the left strip is 100 wide over the
    // full height, the top strip covers the other 700 by 60, and the editing colour fills the
    // remaining 700 by 540.
    if (o.x > 0)
        g.fillRect(0, 0, o.x, h);
    if (o.y > 0)
        g.fillRect(o.x, 0, w - o.x, o.y);
    const juce::Colour c = patcher_colour(p, jpatcher_get_editing_bgcolor);
    g.setColour(c);
    g.fillRect(o.x, o.y, w - o.x, h - o.y);
    g.setColour(juce::Colours::slategrey);
    if (o.x != 0 && o.y < h)
        g.drawVerticalLine(o.x, float(o.y), float(h));
    if (o.y != 0 && o.x < w)
        g.drawHorizontalLine(o.y, float(o.x), float(w));
    makeGridBrushImageCurrent();
    if (gridImage && gridCellWidth > 0 && gridCellHeight > 0) {
        const juce::Point<double> cc = canvas->componentPositionToCanvas(this, 0, 0);
        const int ax = std::abs(static_cast<int>(cc.x)) % gridCellWidth;
        const int ay = std::abs(static_cast<int>(cc.y)) % gridCellHeight;
        g.setFillType(juce::FillType(*gridImage, juce::AffineTransform::translation(float(ax), float(ay))));
        PatcherViewport *vp = canvas->getViewport();
        // Only the visible part gets the grid, however large the content is.
        g.fillRect(vp->getViewPositionX(), vp->getViewPositionY(), vp->getMaximumVisibleWidth(),
                   vp->getMaximumVisibleHeight());
    }
    if (p && jpatcher_get_count(p) == 0) {
        char name[256] = "";
        jfont_copy_juce_platform_fontname(name, sizeof name);
        g.setFont(juce::Font(juce::String::fromUTF8(name), 30.0f, juce::Font::bold));
        g.setColour(c.contrasting(0.3f));
        g.drawFittedText("Double-click to make a new object", 10, 10, w - 20, h - 20, juce::Justification::centred, 3,
                         0.7f);
    }
}

// The largest multiple of cell not above 512, or the cell itself from 512 up.
static int grid_image_side(int cell) { return cell >= 512 ? cell : cell * (512 / cell); }

void PatcherContentComponent::makeGridBrushImageCurrent()
{
    t_object *p = canvas->getPatcher();
    const juce::Colour c = patcher_colour(p, jpatcher_get_editing_bgcolor);
    double gx = 0, gy = 0;
    if (p)
        jpatcher_get_gridsize(p, &gx, &gy);
    // A grid size of zero in either direction means no grid; the zeroed cell size makes paint skip
    // it.
    if (gx == 0 || gy == 0) {
        gridCellWidth = gridCellHeight = 0;
        return;
    }
    const double z = canvas->getZoomFactor();
    const int cw = ZoomController::roundHalfUp(z * gx), ch = ZoomController::roundHalfUp(z * gy);
    if (cw <= 0 || ch <= 0)
        return;
    static t_symbol *const s_grid = gensym("grid");
    t_object *view = canvas->getPatcherView();
    const bool lines = view && object_attr_getlong(view, s_grid) != 0;
    // This runs on every unlocked paint, so the image is rebuilt only when something it depends on
    // has changed. Zoom needs no test of its own, since it is part of the cell size.
    if (gridImage && cw == gridCellWidth && ch == gridCellHeight && lines == gridLines && c == gridColour)
        return;
    // The sides are whole multiples of the cell, so that the image repeats without a seam: a cell
    // of 15 gives 34 cells, or 510 pixels. The larger image needs far fewer repeats than a single
    // cell would.
    gridImage = std::make_unique<juce::Image>(juce::Image::ARGB, grid_image_side(cw), grid_image_side(ch), true);
    gridCellWidth = cw, gridCellHeight = ch, gridLines = lines, gridColour = c;
    juce::Image tile(juce::Image::ARGB, cw, ch, true);
    {
        juce::Graphics tg(tile);
        tg.setColour(c.contrasting(0.2f));
        tg.drawRect(0, 0, 1, 1, 1);
        if (lines) {
            tg.setColour(c.contrasting(0.1f));
            // Both lines start at 1, which leaves the stronger corner dot at pixel 0, 0 uncovered.
            tg.drawVerticalLine(0, 1.0f, float(ch));
            tg.drawHorizontalLine(0, 1.0f, float(cw));
        }
    }
    juce::Graphics ig(*gridImage);
    ig.setFillType(juce::FillType(tile, juce::AffineTransform()));
    ig.fillAll();
}

void PatcherContentComponent::paintOverChildren(juce::Graphics &g)
{
    if (canvas->getRubberBandActive()) {
        // The rubber band is kept in world coordinates, hence the moved origin. The saved state
        // restores it before the drop frame is drawn, which uses content coordinates.
        juce::Graphics::ScopedSaveState s(g);
        g.setOrigin(canvas->getWorldComponent()->getPosition());
        const juce::Rectangle<int> r = canvas->getRubberBand();
        g.setColour(juce::Colours::black);
        g.drawRect(r, 1);
        g.setColour(juce::Colours::lightblue.withAlpha(0.5f));
        g.fillRect(r);
    }
    if (canvas->getDragAndDropActive()) {
        PatcherViewport *vp = canvas->getViewport();
        g.setColour(juce::Colours::mediumblue.withAlpha(0.25f));
        g.drawRect(vp->getViewArea(), 6);
    }
}

//==============================================================================
// The canvas's own painting and its images.

void PatcherComponent::paint(juce::Graphics &g)
{
    juce::RectangleList<int> outside(getLocalBounds());
    outside.subtract(viewport->getBounds());
    g.setColour(juce::Colours::lightgrey);
    for (const juce::Rectangle<int> &r : outside)
        g.fillRect(r);
}

void PatcherComponent::setDragAndDropActive(bool b)
{
    if (b == dragAndDropActive)
        return;
    dragAndDropActive = b;
    repaint();
}

void PatcherComponent::updateWhetherCordsLayerIsBufferedToImage()
{
    // The image is worth its memory only if a cord can be seen: none in presentation, any cord
    // when unlocked, and at least one that is not hidden when locked.
    bool on = false;
    if (!getPresentation()) {
        if (!getLocked()) {
            on = !cordComponentList.empty();
        } else {
            for (PatchlineComponent *c : cordComponentList)
                if (!jpatchline_get_hidden(c->getObject())) {
                    on = true;
                    break;
                }
        }
    }
    cordLayer->setBufferComponentAndChildrenToImage(on);
}

juce::Image PatcherComponent::createPatcherSnapshot(const t_rect *area)
{
    juce::Rectangle<int> r = contentComponent->getLocalBounds();
    if (area && area->width > 0 && area->height > 0) {
        // Both corners are converted and then subtracted, so the rectangle's edges fall where the
        // canvas places those two points. A null or empty area means the whole content.
        const juce::Point<int> a = canvasToComponentPosition(contentComponent, area->x, area->y);
        const juce::Point<int> b = canvasToComponentPosition(contentComponent, area->x + area->width,
                                                             area->y + area->height);
        r = {a.x, a.y, b.x - a.x, b.y - a.y};
    }
    forcePaintBackground = true;
    const bool buffered = cordLayer->getBufferComponentAndChildrenToImage();
    // The cord image holds just the visible area, while a snapshot can reach beyond it, so the
    // cords are painted directly and the buffering is restored afterwards.
    cordLayer->setBufferComponentAndChildrenToImage(false);
    juce::Image image = contentComponent->createComponentSnapshot(r, true);
    cordLayer->setBufferComponentAndChildrenToImage(buffered);
    forcePaintBackground = false;
    return image;
}

void PatcherComponent::freeCachedImages()
{
    for (BoxComponent *b : boxComponentList)
        if (reinterpret_cast<t_jbox *>(b->getBox())->useimagebuffer) {
            // Switching the buffering off and on again throws away the old image; the box then
            // draws a new one when it is next painted.
            b->setBufferedToImage(false);
            b->setBufferedToImage(true);
        }
    cordLayer->invalidateBufferedImage();
}
