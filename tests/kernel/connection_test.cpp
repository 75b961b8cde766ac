// connection_test.cpp - named connections: names, servers coming and going,
// the client chain and messages to the clients.
#include "kro/connection.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/consolequeue.h"
#include "kro/class.h"
#include "kro/classic.h"
#include "kro/objnew.h"
#include "kro/symbol.h"

namespace connection_test {
namespace {

namespace {

using kro_native::as_method;

// A client (or server) object: its link field is the chain's.
struct t_peer {
    t_object ob;        // full header
    // The connection code reaches this field through the address that traverse hands out, and that
    // is how it links the clients without knowing t_peer.
    void *next;         // the next client of the chain
    const char *name;   // name in the log; not owned
};

std::vector<std::string> g_told;  // "<client> <message> <server>"

// A null server is logged as "none", so a method that is told of no server still leaves a readable
// line.
std::string name_of(void *peer) { return peer ? static_cast<t_peer *>(peer)->name : "none"; }

// push_back returns nothing, so the comma expression logs the message first and then yields the
// null result.
void *peer_freeserver(t_peer *x, t_object *server, void *) { return g_told.push_back(std::string(x->name) + " freeserver " + name_of(server)), nullptr; }
void *peer_newserver(t_peer *x, t_object *server, void *) { return g_told.push_back(std::string(x->name) + " newserver " + name_of(server)), nullptr; }
void *peer_ping(t_peer *x, t_object *server, void *) { return g_told.push_back(std::string(x->name) + " ping " + name_of(server)), nullptr; }

// Gives two answers at once: the address of the link field through the second argument, and the
// next client as the result. With the address a caller can both read the chain and rewrite it.
void *traverse(void *client, void ***link)
{
    auto *x = static_cast<t_peer *>(client);
    *link = &x->next;
    return x->next;
}

t_class *peer_class(const char *name)
{
    // The instance size is that of t_peer, not t_object, so object_alloc leaves room for the link
    // and the name behind the header.
    t_class *c = class_new(name, nullptr, nullptr, sizeof(t_peer), nullptr, 0);
    class_addmethod(c, as_method(peer_freeserver), "freeserver", A_CANT, 0);
    class_addmethod(c, as_method(peer_newserver), "newserver", A_CANT, 0);
    class_addmethod(c, as_method(peer_ping), "ping", A_CANT, 0);
    class_register(gensym("nobox"), c);
    return c;
}

using Lines = std::vector<std::string>;

// Symbols outlive a test, so each test that makes a connection uses a name of its own, and no
// record from one test shows up in another.
class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { g_told.clear(); }
    void TearDown() override
    {
        for (t_peer *p : made_)
            freeobject(&p->ob);
        // Drops console lines the test may have caused, so that they do not reach the next test.
        consolequeue_takelines();
    }
    // A peer of class "ctest_server" (or "ctest_other"), freed after the test.
    t_object *peer(const char *name, const char *classname = "ctest_server")
    {
        // Function-local statics build each class once, at the first call, and later tests share
        // them.
        static t_class *const server = peer_class("ctest_server");
        static t_class *const other = peer_class("ctest_other");
        auto *p = static_cast<t_peer *>(object_alloc(std::string(classname) == "ctest_server" ? server : other));
        p->name = name;
        made_.push_back(p);
        return &p->ob;
    }
    // Returns what connection_client returns: the present server, or null while the name has none.
    // The class name is fixed here, so the test of a differing class name calls connection_client
    // itself.
    void *client(t_object *x, const char *name) { return connection_client(x, gensym(name), gensym("ctest_server"), traverse); }
    void ping(t_object *server, const char *name) { connection_send(server, gensym(name), gensym("ping"), nullptr); }

    std::vector<t_peer *> made_;  // freed in TearDown
};

}  // namespace

TEST_F(ConnectionTest, TheConnectionNameIsTheNameCutAt246BytesAndDotConnect)
{
    const std::string a300(300, 'a');
    // A plain cut at 246 bytes would keep the first half of the two-byte character. The whole
    // character has to go, which leaves the 245 letters.
    std::string straddling = std::string(245, 'b') + "\xC3\xA9" + "tail";  // é takes bytes 246 and 247
    struct Case {
        std::string name, expected;
    } cases[] = {
        {"foo", "foo.connect"},
        {a300, std::string(246, 'a') + ".connect"},
        {straddling, std::string(245, 'b') + ".connect"},
        {"", ".connect"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.expected.substr(0, 16));
        EXPECT_STREQ(connection_name(gensym(k.name.c_str()))->s_name, k.expected.c_str());
    }
}

TEST_F(ConnectionTest, ASecondServerTellsTheClientsFreeserverThenNewserver)
{
    t_object *s1 = peer("s1");
    t_object *s2 = peer("s2");
    t_object *c1 = peer("c1");
    t_object *c2 = peer("c2");
    // The client comes before any server, so it gets null now and hears of s1 later, by newserver.
    EXPECT_EQ(client(c1, "cn_two"), nullptr);
    connection_server(s1, gensym("cn_two"));  // the record the client made gets its first server
    // c2 gets s1 as the result, so it needs no newserver message; the log below has none for c2
    // and s1.
    EXPECT_EQ(client(c2, "cn_two"), s1);
    connection_server(s2, gensym("cn_two"));
    // Both clients hear freeserver before either hears newserver, so no client holds the new
    // server while another still holds the old one.
    EXPECT_EQ(g_told, (Lines{"c1 newserver s1", "c1 freeserver s1", "c2 freeserver s1", "c1 newserver s2", "c2 newserver s2"}));
    g_told.clear();
    ping(s1, "cn_two");  // no longer the server: nothing
    ping(s2, "cn_two");
    EXPECT_EQ(g_told, (Lines{"c1 ping s2", "c2 ping s2"}));
}

TEST_F(ConnectionTest, AClientOfAnotherClassNameGetsMinusOneAndIsNotAdded)
{
    t_object *s = peer("s");
    t_object *c = peer("c");
    connection_server(s, gensym("cn_class"));
    // The result -1 differs from null, which only says that no server is there yet.
    EXPECT_EQ(connection_client(c, gensym("cn_class"), gensym("ctest_other"), traverse),
              reinterpret_cast<void *>(intptr_t(-1)));
    // A ping reaches the clients on the chain, so an empty log shows that c was not linked.
    ping(s, "cn_class");
    EXPECT_EQ(g_told, Lines{});
}

TEST_F(ConnectionTest, AServerLeavingKeepsTheClientsForTheNextServer)
{
    t_object *s1 = peer("s1");
    t_object *c = peer("c");
    connection_server(s1, gensym("cn_leave"));
    client(c, "cn_leave");
    connection_delete(s1, gensym("cn_leave"));
    EXPECT_EQ(g_told, (Lines{"c freeserver s1"}));
    // The record stays bound to the name because a client is still on its chain.
    EXPECT_NE(connection_name(gensym("cn_leave"))->s_thing, nullptr);
    g_told.clear();
    t_object *s2 = peer("s2");
    // c does not register again; s2 takes over the chain kept in the record.
    connection_server(s2, gensym("cn_leave"));
    ping(s2, "cn_leave");
    EXPECT_EQ(g_told, (Lines{"c newserver s2", "c ping s2"}));
}

TEST_F(ConnectionTest, TheLastServerLeavingWithoutClientsUnbindsTheName)
{
    t_object *s = peer("s");
    connection_server(s, gensym("cn_last"));
    EXPECT_NE(connection_name(gensym("cn_last"))->s_thing, nullptr);
    connection_delete(s, gensym("cn_last"));
    EXPECT_EQ(connection_name(gensym("cn_last"))->s_thing, nullptr);
}

TEST_F(ConnectionTest, ClientsLeaveTheChainAndNoneIsAddedTwice)
{
    t_object *s = peer("s");
    t_object *c1 = peer("c1");
    t_object *c2 = peer("c2");
    t_object *c3 = peer("c3");
    connection_server(s, gensym("cn_chain"));
    // Linking c2 again behind c3 would make c3 lead back to c2, and a walk of the chain would not
    // end.
    for (t_object *c : {c1, c2, c3, c2, c1})
        client(c, "cn_chain");  // the repeats would close a loop
    ping(s, "cn_chain");
    EXPECT_EQ(g_told, (Lines{"c1 ping s", "c2 ping s", "c3 ping s"}));
    // Takes out a client from the middle, then the one told first, so both kinds of unlinking are
    // covered.
    connection_delete(c2, gensym("cn_chain"));
    connection_delete(c1, gensym("cn_chain"));
    g_told.clear();
    ping(s, "cn_chain");
    EXPECT_EQ(g_told, (Lines{"c3 ping s"}));
}

}  // namespace
}  // namespace connection_test
