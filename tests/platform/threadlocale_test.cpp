// threadlocale_test.cpp - a setlocale call changes its own thread's locale
// only: numbers written on every other thread keep the C locale's point, at
// the moment of the change as after it.
#include <gtest/gtest.h>

#include <locale.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/threadlocale.h"
#include "support/locales.h"

namespace {

// Checks that setlocale acts on the calling thread alone, judged by the decimal mark that snprintf
// writes and the name that a query returns. The tests change the locale only inside short-lived
// threads, so the main thread needs no restoring. The fixture prepares the German locale once for
// the suite, and 1.5 then reads "1,5" or "1.5" depending on the thread's locale.
std::string number_text(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

std::string query(int category)
{
    // A null locale asks for the current name and changes nothing.
    const char *name = setlocale(category, nullptr);
    return name ? name : "(null)";
}

class ThreadLocale : public ::testing::Test {
protected:
    static void SetUpTestSuite() { made_ = kro_test::use_locales({"de_DE.UTF-8"}); }
    // A fatal failure here keeps the test body from running without its locale.
    void SetUp() override { ASSERT_TRUE(made_); }
    static inline ::testing::AssertionResult made_ = ::testing::AssertionSuccess();
};

TEST_F(ThreadLocale, AChangeReachesItsThreadAloneAndTheQueryAnswersForIt)
{
    std::string changed, after, asked, other, other_asked;
    std::thread([&] {
        const char *name = setlocale(LC_ALL, "de_DE.UTF-8");
        changed = name ? name : "(null)";
        after = number_text(1.5);
        asked = query(LC_NUMERIC);
        // Started while its creator still has the German locale, this thread shows that the
        // setting is not inherited.
        std::thread([&] {
            other = number_text(1.5);
            other_asked = query(LC_ALL);
        }).join();
    }).join();
    EXPECT_EQ(changed, "de_DE.UTF-8");
    EXPECT_EQ(after, "1,5");
    EXPECT_EQ(asked, "de_DE.UTF-8");
    EXPECT_EQ(other, "1.5");
    EXPECT_EQ(other_asked, "C");
    EXPECT_EQ(number_text(1.5), "1.5");
    EXPECT_EQ(query(LC_ALL), "C");
}

TEST_F(ThreadLocale, NumbersOnOtherThreadsKeepThePointWhileAThreadSwitchesToAndFro)
{
    // As the toolkit did around each key press: the environment's locale,
    // then back.
    std::atomic<bool> stop{false};
    std::atomic<int> commas{0}, written{0};
    std::thread writer([&] {
        // Both conditions must be met to stop: the switcher has finished and at least 10000
        // numbers are written, however the threads are scheduled.
        while (!stop.load() || written.load() < 10000) {
            if (number_text(144.5).find(',') != std::string::npos)
                commas++;
            written++;
        }
    });
    std::thread switcher([&] {
        for (int i = 0; i < 2000; i++) {
            // The string copies the name, because a later setlocale call may overwrite the
            // returned text.
            std::string old = query(LC_ALL);
            setlocale(LC_ALL, "de_DE.UTF-8");
            setlocale(LC_ALL, old.c_str());
        }
    });
    switcher.join();
    stop = true;
    writer.join();
    EXPECT_EQ(commas.load(), 0) << "of " << written.load() << " numbers";
}

TEST_F(ThreadLocale, OneCategoryMakesACompositeNameThatSetsItAgain)
{
    std::string composite, numeric, again, ctype;
    std::thread([&] {
        setlocale(LC_NUMERIC, "de_DE.UTF-8");
        composite = query(LC_ALL);
    }).join();
    // A fresh thread has only the composite name to go by, so "2,5" proves that the name carries
    // the numeric category.
    std::thread([&] {
        const char *name = setlocale(LC_ALL, composite.c_str());
        again = name ? name : "(null)";
        numeric = number_text(2.5);
        ctype = query(LC_CTYPE);
    }).join();
    EXPECT_NE(composite.find("LC_NUMERIC=de_DE.UTF-8"), std::string::npos) << composite;
    EXPECT_NE(composite.find("LC_CTYPE=C"), std::string::npos) << composite;
    EXPECT_EQ(again, composite);
    EXPECT_EQ(numeric, "2,5");
    EXPECT_EQ(ctype, "C");
}

TEST_F(ThreadLocale, AnUnknownLocaleIsRefusedAndChangesNothing)
{
    // Starts non-null, so that a null afterwards must come from the refused call.
    const char *refused = "";
    std::string numeric;
    std::thread([&] {
        // With German set first, a refused call that fell back to C would show as "3.5".
        setlocale(LC_NUMERIC, "de_DE.UTF-8");
        refused = setlocale(LC_ALL, "xx_NOWHERE.UTF-8");
        numeric = number_text(3.5);
    }).join();
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(numeric, "3,5");
}

TEST_F(ThreadLocale, AThreadTakesTheCLocaleWhateverItHadBefore)
{
    std::string numeric;
    std::thread([&] {
        // Without this change first, "4.5" would prove nothing about threadlocale_use_c.
        setlocale(LC_ALL, "de_DE.UTF-8");
        threadlocale_use_c();
        numeric = number_text(4.5);
    }).join();
    EXPECT_EQ(numeric, "4.5");
}

}  // namespace
