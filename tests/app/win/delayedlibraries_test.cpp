// delayedlibraries_test.cpp - the socket and internet libraries, which the
// program loads at their first call rather than at its start, work when the
// toolkit's socket and URL classes first call them: a page served on the
// loopback is read through both.
#include <windows.h>

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <thread>

namespace {

TEST(WinDelayedLibraries, TheToolkitsSocketsAndURLsWorkThroughThem)
{
    juce::StreamingSocket listener;
    ASSERT_TRUE(listener.createListener(0, "127.0.0.1"));
    const int port = listener.getBoundPort();
    ASSERT_GT(port, 0);

    // One request answered with a page of five bytes.
    std::string request;
    std::thread server([&] {
        std::unique_ptr<juce::StreamingSocket> peer(listener.waitForNextConnection());
        if (!peer)
            return;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && peer->waitUntilReady(true, 60000) == 1) {
            const int n = peer->read(buffer, sizeof buffer, false);
            if (n <= 0)
                break;
            request.append(buffer, size_t(n));
        }
        const char answer[] = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello";
        peer->write(answer, int(sizeof answer - 1));
    });

    std::unique_ptr<juce::InputStream> page =
        juce::URL("http://127.0.0.1:" + juce::String(port) + "/delayed")
            .createInputStream(juce::URL::InputStreamOptions(juce::URL::ParameterHandling::inAddress)
                                   .withConnectionTimeoutMs(60000));
    const juce::String text = page ? page->readEntireStreamAsString() : juce::String();
    listener.close();
    server.join();
    EXPECT_NE(page, nullptr);
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(request.rfind("GET /delayed ", 0), 0u) << request;
    EXPECT_NE(GetModuleHandleW(L"ws2_32.dll"), nullptr);
    EXPECT_NE(GetModuleHandleW(L"wininet.dll"), nullptr);
}

}  // namespace
