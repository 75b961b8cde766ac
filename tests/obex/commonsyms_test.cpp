// commonsyms_test.cpp - tests of the common symbols table.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kro/commonsyms.h"
#include "kro/symbol.h"
#include "obex/commonsyms_internal.h"

namespace commonsyms_test {
namespace {

namespace {

TEST(CommonSymbols, WordZeroHolds500AndSampleSlotsHoldTheirTexts)
{
    ASSERT_NE(_common_symbols, nullptr);
    EXPECT_EQ(_common_symbols->cs_tag, 500);
    // Each row ties a slot number to a struct member and its text. Slots are positions in the
    // table, so a member added or removed in the middle shifts those behind it and fails the later
    // rows. Slots 269 and 270 both hold "delete": one text may fill two slots.
    const struct {
        kro_int slot;
        t_symbol *member;
        const char *text;
    } cases[] = {
        {1, _common_symbols->s__preset, "_preset"},
        {125, _common_symbols->s_default_brackets, "<default>"},
        {161, _common_symbols->s_comma, ","},
        {164, _common_symbols->s_space, " "},
        {269, _common_symbols->s_delete, "delete"},
        {270, _common_symbols->s_delete_2, "delete"},
        {476, _common_symbols->s_get, "get"},
        {692, _common_symbols->s_iso_8859_1, "iso-8859-1"},
        {921, _common_symbols->s_empty, ""},
        {1043, _common_symbols->s_hash_B, "#B"},
        {1201, _common_symbols->s_set, "set"},
        {1454, _common_symbols->s_Sans_Serif, "Sans Serif"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(COMMON_SYMBOL(c.slot), c.member);
        ASSERT_NE(c.member, nullptr);
        EXPECT_STREQ(c.member->s_name, c.text);
    }
    EXPECT_EQ(_common_symbols->s_empty, ps_);
    EXPECT_EQ(_common_symbols->s_int, ps_int);
}

TEST(CommonSymbols, EverySlotHoldsTheSymbolThatInterningItsTextGives)
{
    // Slots run from 1 to COMMON_SYMBOLS_COUNT inclusive, as word zero holds the tag. The symbols
    // are compared by pointer, so an entry with the right text that was not interned would fail.
    for (kro_int k = 1; k <= COMMON_SYMBOLS_COUNT; k++) {
        t_symbol *sym = COMMON_SYMBOL(k);
        ASSERT_NE(sym, nullptr) << k;
        ASSERT_EQ(gensym(sym->s_name), sym) << k;
    }
    // Slot 0, the slot after the last one and a null table all give null instead of reading
    // outside the symbols.
    EXPECT_EQ(COMMON_SYMBOL(0), nullptr);
    EXPECT_EQ(COMMON_SYMBOL(COMMON_SYMBOLS_COUNT + 1), nullptr);
    EXPECT_EQ(common_symbols_slot(nullptr, 1), nullptr);
}

TEST(CommonSymbols, TheTableIsMadeOnceAndASecondInitChangesNothing)
{
    t_common_symbols_table *table = common_symbols_gettable();
    ASSERT_EQ(table, _common_symbols);
    // A byte copy catches any slot the second init rewrites, even where the table's address stays
    // the same.
    std::vector<char> before(sizeof *table);
    std::memcpy(before.data(), table, sizeof *table);

    common_symbols_init();
    EXPECT_EQ(common_symbols_gettable(), table);
    EXPECT_EQ(_common_symbols, table);
    EXPECT_EQ(std::memcmp(before.data(), table, sizeof *table), 0);
}

}  // namespace

}  // namespace
}  // namespace commonsyms_test
