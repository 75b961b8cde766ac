// patcherviewtoolkit.cpp - the toolkit set-up the patcher views' class runs
// once at start-up: the drawing layer's platform font name, the program's two
// look and feels, and the one tooltip window. Main thread.
#include "editor/patcherviewtoolkit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/editorplatform.h"
#include "editor/trackingtooltipwindow.h"
#include "graphics/systemfonts.h"
#include "kro/jgraphics.h"
#include "shell/lookandfeel.h"
#include "graphics/jgraphics_internal.h"

namespace {

// A look and feel that goes with the toolkit, after every component made
// later (at quit, with the tooltip window), and then clears the application
// slot that names it. It draws the platform's default sans-serif family, and
// its typefaces are the system's fonts found on demand (systemfonts.h): the
// default look and feel is where the toolkit asks for every typeface.
template <class Look>
class ToolkitLook final : public Look, private juce::DeletedAtShutdown {
public:
    explicit ToolkitLook(juce::LookAndFeel *&slot) : slot_(slot)
    {
        slot_ = this;
        if (const char *sans = editorplatform_sansname())
            this->setDefaultSansSerifTypefaceName(sans);
    }
    ~ToolkitLook() override
    {
        if (slot_ == this)
            slot_ = nullptr;
    }

    juce::Typeface::Ptr getTypefaceForFont(const juce::Font &font) override
    {
        if (juce::Typeface::Ptr typeface = systemfonts_typeface(font))
            return typeface;
        return Look::getTypefaceForFont(font);
    }

private:
    juce::LookAndFeel *&slot_;
};

#if JUCE_LINUX || JUCE_BSD
// The toolkit loads the X libraries as its desktop is made and, when no
// display opens, unloads them at once, to load them again the first time it
// asks where the pointer is (every viewport asks as it goes). Held open for
// the process here, they load once.
void hold_x_libraries()
{
    static juce::DynamicLibrary s_held[] = {juce::DynamicLibrary("libX11.so.6"), juce::DynamicLibrary("libXext.so.6"),
                                            juce::DynamicLibrary("libXcursor.so.1"),
                                            juce::DynamicLibrary("libXinerama.so.1"),
                                            juce::DynamicLibrary("libXrandr.so.2")};
    (void)s_held;
}
#else
void hold_x_libraries() {}
#endif

}  // namespace

void patcherview_initjuce(void)
{
    editorplatform_toolkitstart();
    // Without a running toolkit (programs that only compute) nothing is made:
    // the objects below go with the toolkit's end.
    if (!juce::MessageManager::getInstanceWithoutCreating()) {
        jfont_copy_juce_platform_fontname(nullptr, 0);
        return;
    }
    // The desktop is made first, so it goes after the looks (the default
    // one is checked against it as it goes).
    hold_x_libraries();
    juce::Desktop &desktop = juce::Desktop::getInstance();
    if (!KroLookAndFeel::programLook)
        new ToolkitLook<KroLookAndFeel>(KroLookAndFeel::programLook);
    if (!KroLookAndFeel::defaultLook) {
        new ToolkitLook<OldSchoolLookAndFeel>(KroLookAndFeel::defaultLook);
        desktop.setDefaultLookAndFeel(KroLookAndFeel::defaultLook);
    }
    // The drawing layer's platform font name is the family the looks'
    // default font resolves to.
    jfont_copy_juce_platform_fontname(nullptr, 0);
    patcherview_maketooltipwindow();
    // The toolkit shows no wait cursor by itself while the main thread is
    // busy, which is what a delay of 0 asks of it: nothing to set.
}
