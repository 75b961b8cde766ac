// kroapplication.cpp - the application's look and feels (see kroapplication.h),
// kept in the library so every room and test program can read them.
#include "app/kroapplication.h"

juce::LookAndFeel *KroApplication::lookAndFeel = nullptr;
juce::LookAndFeel *KroApplication::defaultLookAndFeel = nullptr;
