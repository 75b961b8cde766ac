// obfile_test.cpp - the file object "obfile" driven by messages: creating
// and finding its file, byte orders, lines, counted reads, and what a closed
// object answers. The default folder is a private temporary folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/pathcache.h"
#include "kro/atomarray.h"
#include "kro/attrargs.h"
#include "kro/commonsyms.h"
#include "kro/obfile.h"
#include "kro/objmethod.h"
#include "kro/objnew.h"
#include "kro/pathlist.h"
#include "kro/symbol.h"
#include "support/atoms.h"
#include "support/creator.h"
#include "support/tempfolder.h"
#include "files/obfile_internal.h"

namespace {

using kro_test::lng;
using kro_test::sym;

// Checks a file object from the outside: objects are made by name, driven by messages and
// attributes, and the answers are compared with the atoms given back and the bytes on disk. SetUp
// stashes the path lists and makes the temporary folder the default one, so bare names land there;
// TearDown undoes the stash once the objects are freed. make() notes each object in made_, and
// send() hands back a raw atom that texts() or text_of() turns into strings. A test that compares
// a written file's bytes closes the object first.
class ObfileTest : public kro_test::TempFolder {
protected:
    void SetUp() override
    {
        TempFolder::SetUp();
        obfile_init();
        pathlist_stash_for_tests();
        path_setdefault(path_, 0);
    }

    void TearDown() override
    {
        // Freed before the path lists are restored and the base class tears down its folder, since
        // a test may leave its object open on a file there.
        for (t_object *x : made_)
            object_free(x);
        pathlist_unstash_for_tests();
        TempFolder::TearDown();
    }

    // Creation arguments go in the order file name, access, then file types; an empty list makes
    // an object without a file.
    t_object *make(std::vector<t_atom> args)
    {
        auto *x = static_cast<t_object *>(
            object_new_typed(_common_symbols->s_nobox, gensym("obfile"), kro_int(args.size()), args.data()));
        // A failed creation is handed back as null and not noted, so TearDown has real objects to
        // free and nothing else.
        if (x)
            made_.push_back(x);
        return x;
    }

    // The atom a message gives back.
    static t_atom send(t_object *x, const char *message, std::vector<t_atom> args = {})
    {
        t_atom rv;
        object_method_typed(x, gensym(message), kro_int(args.size()), args.data(), &rv);
        return rv;
    }

    // The atoms of an atom array given back (which is freed), as text.
    static std::vector<std::string> texts(const t_atom &rv)
    {
        // An atom that is no object gives an empty list, the same as an empty array would, so
        // comparing with an empty list cannot tell the two apart.
        std::vector<std::string> out;
        if (rv.a_type != A_OBJ)
            return out;
        auto *a = reinterpret_cast<t_atomarray *>(rv.a_w.w_obj);
        for (kro_int i = 0; i < a->ac; i++) {
            const t_atom &v = a->av[i];
            // std::to_string writes a float with six decimals, which is why 0.5 is expected as
            // "0.500000".
            out.push_back(v.a_type == A_SYM ? std::string(v.a_w.w_sym->s_name)
                          : v.a_type == A_LONG ? std::to_string(v.a_w.w_long)
                                               : std::to_string(v.a_w.w_float));
        }
        // The array is gone after this, so the same atom must not be passed here twice.
        object_free(a);
        return out;
    }

    // The text of a symbol given back, or "(none)".
    static std::string text_of(t_atom rv) { return rv.a_type == A_SYM ? rv.a_w.w_sym->s_name : "(none)"; }

    static kro_int attr_long(t_object *x, const char *name) { return object_attr_getlong(x, gensym(name)); }
    static std::string attr_sym(t_object *x, const char *name) { return object_attr_getsym(x, gensym(name))->s_name; }

    std::vector<t_object *> made_;
    kro_test::StandInCreator creator_;  // "obfile" is made by name; the object creator is made in a room above
};

TEST_F(ObfileTest, ABareNameToWriteIsCreatedInTheDefaultFolderAsText)
{
    t_object *x = make({sym("new.txt"), sym("write")});
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(attr_long(x, "isopen"), 1);
    EXPECT_EQ(attr_sym(x, "filetype"), "TEXT");
    EXPECT_EQ(attr_sym(x, "filename"), "new.txt");
    // The answer is the number of characters written, 5 for "hello"; no terminator reaches the
    // file.
    EXPECT_EQ(send(x, "writestring", {sym("hello")}).a_w.w_long, 5);
    send(x, "close");
    EXPECT_EQ(read("new.txt"), "hello");
}

TEST_F(ObfileTest, AFolderAndALeafNameAreCreatedInThatFolderUnderTheLeaf)
{
    // Puts a file into sub so that the folder is there before the object is asked to create
    // leaf.bin in it.
    write("sub/.keep", "");
    t_object *x = make({sym((dir_ + "/sub/leaf.bin").c_str()), sym("readwrite"), sym("BINA")});
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(attr_long(x, "isopen"), 1);
    EXPECT_EQ(attr_sym(x, "filename"), "leaf.bin");
    EXPECT_EQ(attr_sym(x, "filetype"), "BINA");
    EXPECT_EQ(attr_sym(x, "foldername"), std::string("Boot:") + dir_ + "/sub");
    EXPECT_TRUE(std::filesystem::exists(at("sub/leaf.bin")));
}

TEST_F(ObfileTest, AFileToReadIsFoundInTheSearchPathOrNotOpened)
{
    write("there.txt", "abc");
    t_object *found = make({sym("there.txt")});
    EXPECT_EQ(attr_long(found, "isopen"), 1);
    EXPECT_EQ(attr_long(found, "eof"), 3);
    // The object is made even though its file is not found; it stays closed, and asking to read
    // creates nothing.
    t_object *missing = make({sym("nothere.txt")});
    EXPECT_EQ(attr_long(missing, "isopen"), 0);
    EXPECT_FALSE(std::filesystem::exists(at("nothere.txt")));
    // The object keeps the name it was made with, so after the change of access an open message
    // without arguments creates that file.
    object_attr_setsym(missing, gensym("access"), gensym("write"));
    EXPECT_EQ(send(missing, "open").a_type, A_NOTHING);
    EXPECT_EQ(attr_long(missing, "isopen"), 1);  // created now
}

TEST_F(ObfileTest, IntegersAndFloatsFollowTheByteOrder)
{
    struct Case {
        const char *order;
        std::string bytes;
    };
    // The length 4 is needed because the bytes include zeros, at which a plain C string would end.
    // In big order 1 is 00 01 and -2 is FF FE; in little order they are 01 00 and FE FF.
    const Case cases[] = {{"big", std::string("\x00\x01\xFF\xFE", 4)}, {"little", std::string("\x01\x00\xFE\xFF", 4)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order);
        t_object *x = make({sym((std::string(c.order) + ".bin").c_str()), sym("readwrite")});
        object_attr_setsym(x, gensym("byteorder"), gensym(c.order));
        EXPECT_EQ(send(x, "writeint16", {lng(1), lng(-2)}).a_w.w_long, 2);
        EXPECT_EQ(send(x, "writefloat64", {kro_test::flt(0.5)}).a_w.w_long, 1);
        // The writes left the position at 12 (two 2-byte integers and an 8-byte float). After the
        // rewind the integer read stops at byte 4, just where the float read must start.
        object_attr_setlong(x, gensym("position"), 0);
        EXPECT_EQ(texts(send(x, "readint16", {lng(2)})), (std::vector<std::string>{"1", "-2"}));
        EXPECT_EQ(texts(send(x, "readfloat64", {lng(1)})), std::vector<std::string>{"0.500000"});
        send(x, "close");
        EXPECT_EQ(read(std::string(c.order) + ".bin").substr(0, 4), c.bytes);
    }
    EXPECT_EQ(swapf32(swapf32(1.25f)), 1.25f);
    EXPECT_EQ(swapf64(swapf64(-3.5)), -3.5);
}

TEST_F(ObfileTest, LinesEndAtAnyBreakAndTheFileEndsThem)
{
    write("lines.txt", "ab\r\ncd");
    t_object *x = make({sym("lines.txt")});
    // The CR LF pair counts as one break: taken as two, the next read would give an empty line
    // instead of "cd".
    EXPECT_EQ(text_of(send(x, "readline")), "ab");
    EXPECT_EQ(text_of(send(x, "readline")), "cd");
    EXPECT_EQ(send(x, "readline").a_type, A_NOTHING);

    t_object *w = make({sym("out.txt"), sym("write")});
    object_attr_setsym(w, gensym("linebreak"), gensym("dos"));
    // The count leaves out the break: 3 for "one", though five bytes go to the file.
    EXPECT_EQ(send(w, "writeline", {sym("one")}).a_w.w_long, 3);
    // An unknown value replaces the dos setting by native, so the second line ends in a bare
    // newline.
    object_attr_setsym(w, gensym("linebreak"), gensym("anything"));
    EXPECT_EQ(attr_sym(w, "linebreak"), "native");
    send(w, "writeline", {sym("two")});
    send(w, "close");
    EXPECT_EQ(read("out.txt"), "one\r\ntwo\n");
}

TEST_F(ObfileTest, CountedReadsGiveWholeValuesAndNeverMoreThanTheFileHolds)
{
    write("bytes.bin", std::string("A\0B\x01\x02\x03", 6));
    t_object *x = make({sym("bytes.bin")});
    EXPECT_EQ(texts(send(x, "readchars", {lng(3)})), (std::vector<std::string>{"A", "", "B"}));
    object_attr_setlong(x, gensym("position"), 0);
    // Six bytes hold one whole 32-bit value; the two left over do not make another, so asking for
    // 2 gives 1.
    EXPECT_EQ(texts(send(x, "readint32", {lng(2)})).size(), 1u);
    struct Case {
        const char *message;
        kro_int count;
    };
    const Case nothing[] = {{"readbytes", 0}, {"readbytes", -5}, {"readstring", -1}, {"readline", 0}};
    for (const Case &c : nothing) {
        SCOPED_TRACE(c.message);
        object_attr_setlong(x, gensym("position"), 0);
        EXPECT_EQ(send(x, c.message, {lng(c.count)}).a_type, A_NOTHING);
    }
    object_attr_setlong(x, gensym("position"), 1);
    EXPECT_EQ(texts(send(x, "readfloat64", {lng(0x7FFFFFFF)})), std::vector<std::string>{});  // 5 bytes left
    object_attr_setlong(x, gensym("position"), 2);
    // From position 2 four bytes remain: 'B', which is 66, then 1, 2 and 3. The huge count is cut
    // down to them.
    EXPECT_EQ(texts(send(x, "readbytes", {lng(0x7FFFFFFF)})), (std::vector<std::string>{"66", "1", "2", "3"}));
    object_attr_setlong(x, gensym("position"), 0);
    // Six bytes are asked for, but the zero after 'A' ends the symbol's text.
    EXPECT_EQ(text_of(send(x, "readstring", {lng(6)})), "A");
}

TEST_F(ObfileTest, AClosedObjectReadsNothingAndAnswersMinusOne)
{
    t_object *x = make({});
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(attr_long(x, "isopen"), 0);
    EXPECT_EQ(attr_long(x, "position"), -1);
    EXPECT_EQ(attr_long(x, "eof"), -1);
    // Setting the end has no effect while no file is open: the value read next is still -1.
    object_attr_setlong(x, gensym("eof"), 10);
    EXPECT_EQ(attr_long(x, "eof"), -1);
    EXPECT_EQ(send(x, "readbytes", {lng(4)}).a_type, A_NOTHING);
    EXPECT_EQ(send(x, "writebytes", {lng(4)}).a_w.w_long, 0);
}

TEST_F(ObfileTest, SettersNormaliseAndTheTypeListHoldsAtMost128)
{
    std::vector<t_atom> args = {sym(""), sym("odd")};
    for (int i = 0; i < 130; i++)
        args.push_back(sym("TEXT"));
    t_object *x = make(args);
    EXPECT_EQ(attr_sym(x, "access"), "odd");  // a creation argument is kept as given
    // Room for 200, more than the 130 types given, so the 128 counted below is the object's own
    // limit and not that of this buffer.
    t_symbol *types[200];
    EXPECT_EQ(object_attr_getsym_array(x, gensym("typelist"), 200, types), 128);
    struct Case {
        const char *attr, *value, *stored;
    };
    // Each known value comes just before an unknown one for the same attribute, so the fallback
    // shows as a change: access goes from "readwrite" to "read", not to the unknown "append".
    const Case cases[] = {{"access", "readwrite", "readwrite"}, {"access", "append", "read"},
                          {"byteorder", "little", "little"},    {"byteorder", "middle", "native"},
                          {"linebreak", "mac", "mac"},          {"linebreak", "cr", "native"}};
    for (const Case &c : cases) {
        object_attr_setsym(x, gensym(c.attr), gensym(c.value));
        EXPECT_EQ(attr_sym(x, c.attr), c.stored) << c.attr << " " << c.value;
    }
}

}  // namespace
