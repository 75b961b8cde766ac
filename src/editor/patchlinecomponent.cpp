// patchlinecomponent.cpp - the cord view (see patchlinecomponent.h). The
// wiretap badge and the glow are not built. Main thread only.
#include "editor/patchlinecomponent.h"

#include <algorithm>

#include "editor/patchercomponent.h"
#include "kro/jdraw.h"
#include "kro/jgraphics.h"
#include "kro/jpatcherview.h"
#include "kro/jpatchline.h"
#include "kro/objmethod.h"
#include "kro/symbol.h"

PatchlineComponent::PatchlineComponent(PatcherComponent *c, t_object *line)
    : SelectableComponent(c), canvas(c), cord(line)
{
    getProperties().set("PatchlineComponent", true);
    setInterceptsMouseClicks(false, false);
}

PatchlineComponent::~PatchlineComponent()
{
    stopTimer();
    repaint();
}

t_symbol *PatchlineComponent::getType()
{
    static t_symbol *const s = gensym("patchline");
    return s;
}

void PatchlineComponent::getBoundsCanvasRelative(double &x, double &y, double &w, double &h)
{
    static t_symbol *const s_getbounds = gensym("getbounds");
    t_rect r{0, 0, 0, 0};
    object_method(cord, s_getbounds, &r);
    x = r.x, y = r.y, w = r.width, h = r.height;
}

void PatchlineComponent::paint(juce::Graphics &g, const juce::AffineTransform &transform)
{
    static t_symbol *const s_paint = gensym("paint");
    int ox = 0, oy = 0;
    getZoomController()->getOffset(&ox, &oy);
    juce::Graphics::ScopedSaveState state(g);
    g.setOrigin({ox - getX(), oy - getY()});
    double x = 0, y = 0, w = 0, h = 0;
    getBoundsCanvasRelative(x, y, w, h);
    t_jgraphics *jg = jgraphics_create_internal(&g, &transform, w, h);
    if (!jg)
        return;
    t_object *view = canvas->getPatcherView();
    patcherview_set_jgraphics(view, jg);
    paintCount++;
    object_method(cord, s_paint, view, static_cast<kro_word>(isSelected() ? 1 : 0));
    patcherview_set_jgraphics(view, nullptr);
    jgraphics_destroy(jg);
}

void PatchlineComponent::notify_linechanged()
{
    updateComponentBounds();
    repaint();
}

void PatchlineComponent::updatePulsation()
{
    auto *l = reinterpret_cast<t_jpatchline *>(cord);
    if (!l->pulsate) {
        stopTimer();
        l->pulsestep = 0;
        repaint();
        return;
    }
    startTimer(250);
}

void PatchlineComponent::timerCallback()
{
    auto *l = reinterpret_cast<t_jpatchline *>(cord);
    l->pulsestep = static_cast<char>((l->pulsestep + 1) % 6);
    repaint();
}

int PatchlineComponent::hitTolerance(double zoom) { return std::max(1, static_cast<int>(zoom * 3)); }

bool PatchlineComponent::hitTest(int x, int y, int *segment)
{
    const int t = hitTolerance(canvas->getZoomFactor());
    return intersects({x + getX() - t / 2, y + getY() - t / 2, t, t}, segment);
}

bool PatchlineComponent::intersects(juce::Rectangle<int> r, int *segment)
{
    static t_symbol *const s_hittest = gensym("hittest");
    const juce::Rectangle<int> b = getBounds();
    if (!r.intersects(b))
        return false;
    if (r.contains(b))
        return true;
    const juce::Point<double> a = canvas->worldToCanvas(r.getX(), r.getY());
    const juce::Point<double> z = canvas->worldToCanvas(r.getRight(), r.getBottom());
    t_atom av[4], rv;
    atom_setfloat(&av[0], a.x);
    atom_setfloat(&av[1], a.y);
    atom_setfloat(&av[2], z.x - a.x);
    atom_setfloat(&av[3], z.y - a.y);
    atom_setlong(&rv, -1);
    if (object_method_typed(cord, s_hittest, 4, av, &rv) != 0)
        return false;
    const kro_int answer = atom_getlong(&rv);
    if (segment)
        *segment = static_cast<int>(answer);
    return answer != -1;
}
