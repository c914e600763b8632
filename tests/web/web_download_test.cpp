/*
 * Checks URL escaping, the scheme test, requests with callbacks, and the two picture loaders,
 * mostly against the test server. Work started by a call makes progress only as frames run, so the
 * tests start it, run frames until a condition holds, and then look at answers, textures, caches,
 * server hits and the count of running requests. Checks made without a frame in between prove that
 * something happened inside the call itself. The two loaders differ in their rules: WWWDownLoad
 * takes a time limit, while ImageDownLoad keeps a register of waiting images; each has its own
 * texture cache.
 */
#include "WebFixture.h"

#include <optional>
#include <vector>

namespace {

struct Answer {
    bool success;
    std::string text;
};

// The callback holds a reference to the vector, so the vector must outlive the request. Each call
// appends one entry, which lets a test detect a missing or repeated answer by the size.
WWWDownLoad::RequestCallBack Into(std::vector<Answer>& answers) {
    return [&answers](bool ok, const std::string& text) { answers.push_back({ok, text}); };
}

} // namespace

// A space becomes a plus sign, other escaped bytes become a percent sign with two lower-case hex
// digits, and the third case lists what passes unchanged. The literal plus must turn into %2b, or
// it would read back as a space.
TEST(EscapeURL, EscapesBytesAsScriptsExpect) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"a b/c", "a+b%2fc"},
        {"AZaz09-_.~*()", "AZaz09-_.~*()"},
        {"@&;:<>=?\"'/\\!#%+$,{}|^[]`", "%40%26%3b%3a%3c%3e%3d%3f%22%27%2f%5c%21%23%25%2b%24%2c%7b%7d%7c%5e%5b%5d%60"},
        {"\t\x7f", "%09%7f"},
        {"\xE0\xA4\x95", "%e0%a4%95"},  // UTF-8 bytes one by one
    };
    for (auto& c : cases) EXPECT_EQ(WWWDownLoad::EscapeURL(c.in), c.out) << c.in;
}

TEST(WebTaskHost, OnlyWebSchemesCount) {
    for (const char* ok : {"http://x/y", "HTTPS://x", "Http://a"}) EXPECT_TRUE(WebTaskHost::IsWebUrl(ok)) << ok;
    for (const char* no : {"", "http://", "file:///etc/passwd", "/etc/passwd", "ftp://x", "httpx://a", " http://a"})
        EXPECT_FALSE(WebTaskHost::IsWebUrl(no)) << no;
}

TEST_F(WebTest, EmptyJsonSendsGetOtherwiseOneFormField) {
    std::vector<Answer> answers;
    WWWDownLoad::Request(server.Url("/text"), "", 5, Into(answers));
    ASSERT_TRUE(FramesUntil([&] { return answers.size() == 1; }));
    EXPECT_TRUE(answers[0].success);
    EXPECT_EQ(answers[0].text, "answer");
    EXPECT_EQ(server.Hits("GET /text"), 1);

    WWWDownLoad::Request(server.Url("/form"), R"({"a":"x y&z"})", 5, Into(answers));
    ASSERT_TRUE(FramesUntil([&] { return answers.size() == 2; }));
    EXPECT_TRUE(answers[1].success);
    EXPECT_EQ(answers[1].text, R"(posted:{"a":"x y&z"})");
    // The JSON travels as the value of a single form field. Its & must arrive as %26, or the
    // server would see a second field starting at z. The hex digits are upper case here, unlike
    // those of EscapeURL.
    EXPECT_EQ(server.LastBody(), "o_j_d_s=%7B%22a%22%3A%22x+y%26z%22%7D");
    EXPECT_EQ(server.LastContentType(), "application/x-www-form-urlencoded");
}

TEST_F(WebTest, FailuresAnswerFalseWithoutBody) {
    std::vector<Answer> answers;
    WWWDownLoad::Request(server.Url("/missing"), "", 5, Into(answers));
    // The first request gets an HTTP error from the server, the second finds no server to connect
    // to. Both must look the same to the callback.
    WWWDownLoad::Request("http://127.0.0.1:1/closed", "", 5, Into(answers));
    ASSERT_TRUE(FramesUntil([&] { return answers.size() == 2; }));
    for (auto& a : answers) {
        EXPECT_FALSE(a.success);
        EXPECT_EQ(a.text, "");
    }
}

TEST_F(WebTest, LocalFilesAndOtherSchemesAreRefused) {
    std::vector<Answer> answers;
    WWWDownLoad::Request("file:///etc/hostname", "", 5, Into(answers));
    WWWDownLoad::Request("/etc/hostname", "{}", 5, Into(answers));
    // The size is checked before a frame runs, so the callbacks must have been called inside
    // Request.
    ASSERT_EQ(answers.size(), 2u);  // refused at once, reported as failures
    EXPECT_FALSE(answers[0].success);
    EXPECT_FALSE(answers[1].success);
    EXPECT_TRUE(engine::Log::HistoryContains("only http and https"));
    EXPECT_EQ(engine::WebRequest::RunningCount(), 0u);

    auto* img = NewImage();
    WWWDownLoad::LoadImage("file:///etc/hostname", 5, img);
    ImageDownLoad::LoadImage("file:///etc/hostname", img);
    Frames(3);
    EXPECT_EQ(img->texture(), nullptr);
    EXPECT_EQ(engine::WebRequest::RunningCount(), 0u);
}

TEST_F(WebTest, EmptyUrlsAreLoggedAndIgnored) {
    int calls = 0;
    // An empty address differs from a refused scheme: the callback is not called at all, so a
    // caller waiting for false would wait forever.
    WWWDownLoad::Request("", "", 1, [&](bool, const std::string&) { ++calls; });
    WWWDownLoad::Request("", "{}", 1, [&](bool, const std::string&) { ++calls; });
    auto* img = NewImage();
    WWWDownLoad::LoadImage("", 1, img);
    ImageDownLoad::LoadImage("", img);
    Frames(5);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(engine::Log::HistoryContains("请求web地址为空"));
    EXPECT_TRUE(engine::Log::HistoryContains("下载图片资源地址为空"));
    // The empty address is turned away before the image is registered, so no entry is left waiting
    // for a download that never starts.
    EXPECT_FALSE(ImageDownLoad::IsRegistered(img));
    EXPECT_EQ(engine::WebRequest::RunningCount(), 0u);
}

TEST_F(WebTest, NoCallbackStillSendsTheRequest) {
    WWWDownLoad::Request(server.Url("/form"), "{}", 5, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return server.Hits("POST /form") == 1 && engine::WebRequest::RunningCount() == 0; }));
    // The server must receive the escaped body {} even though nobody listens for the answer.
    EXPECT_EQ(server.LastBody(), "o_j_d_s=%7B%7D");
}

// The limit counts frame time: with frames of 0.25 s, 8 s are 32 frames.
TEST_F(WebTest, ZeroOrNegativeTimeOutMeansEightSecondsOfFrames) {
    for (float timeOut : {0.f, -3.f}) {
        SCOPED_TRACE(timeOut);
        engine::Runtime::Get().Frame(0.25f);
        std::optional<bool> result;
        WWWDownLoad::Request(server.Url("/stall"), "", timeOut, [&](bool ok, const std::string&) { result = ok; });
        // 30 frames of 0.25 s make 7.5 s, still under the limit of 8. The next 4 bring the total
        // to 8.5 s, past it. The optional tells "no answer yet" from an answer of false.
        Frames(30, 0.25f);
        EXPECT_FALSE(result.has_value());
        Frames(4, 0.25f);
        ASSERT_TRUE(result.has_value());
        EXPECT_FALSE(*result);
        EXPECT_EQ(engine::WebRequest::RunningCount(), 0u);  // the timed-out request was aborted
    }
    // A limit of its own is used as given.
    std::optional<bool> result;
    WWWDownLoad::Request(server.Url("/stall"), "", 1.0f, [&](bool ok, const std::string&) { result = ok; });
    // 6 frames make 1.5 s, past the limit of 1 s but far below the default of 8, so an answer here
    // proves that the given limit was used.
    Frames(6, 0.25f);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
}

TEST_F(WebTest, TasksEndWithTheirHostAndCallNobody) {
    engine::Node* root = engine::Node::Create("UIRoot");
    auto* host = root->AddComponent<engine::ui::RawImage>();  // any component will do as host
    // The provider holds a Ref rather than a bare pointer, because it is asked again after the
    // host has been destroyed below.
    WebTaskHost::Provider = [ref = engine::Ref<engine::Component>(host)] { return ref.get(); };
    int calls = 0;
    WWWDownLoad::Request(server.Url("/stall"), "", 5, [&](bool, const std::string&) { ++calls; });
    auto* img = NewImage();
    WWWDownLoad::LoadImage(server.Url("/stall"), 5, img);
    Frames(2);
    EXPECT_EQ(engine::WebRequest::RunningCount(), 2u);
    engine::Destroy(root);
    Frames(2);
    EXPECT_EQ(engine::WebRequest::RunningCount(), 0u);
    // Once the server lets go of the stalled requests, five more frames give a late answer the
    // chance to show up; neither the callback nor the image may notice it.
    server.Release();
    Frames(5);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(img->texture(), nullptr);
    // With the host gone, new work runs on the update library's host node.
    std::vector<Answer> answers;
    WWWDownLoad::Request(server.Url("/text"), "", 5, Into(answers));
    ASSERT_TRUE(FramesUntil([&] { return answers.size() == 1; }));
    EXPECT_TRUE(answers[0].success);
}

TEST_F(WebTest, TimedPictureIsShownCachedAndReleased) {
    auto* a = NewImage("a");
    auto* b = NewImage("b");
    std::string url = server.Url("/red.png");
    WWWDownLoad::LoadImage(url, 5, a);
    WWWDownLoad::LoadImage(url, 5, b);  // before the first finishes: a second download
    ASSERT_TRUE(FramesUntil([&] { return a->texture() && b->texture(); }));
    EXPECT_EQ(server.Hits("GET /red.png"), 2);
    EXPECT_EQ(a->texture()->width(), 3);
    EXPECT_EQ(a->texture()->height(), 2);
    ASSERT_TRUE(WWWDownLoad::CachedTexture(url));
    EXPECT_EQ(ImageDownLoad::CachedTexture(url), nullptr);  // the caches are separate

    auto* c = NewImage("c");
    WWWDownLoad::LoadImage(url, 5, c);  // answered at once from the cache
    // The texture is compared before a frame runs, and it is the very object in the cache, not a
    // second one made from the same picture.
    EXPECT_EQ(c->texture(), WWWDownLoad::CachedTexture(url));
    Frames(3);
    EXPECT_EQ(server.Hits("GET /red.png"), 2);

    WWWDownLoad::ReleaseAllTexture();
    EXPECT_EQ(WWWDownLoad::CacheCount(), 0u);
    EXPECT_TRUE(c->texture());  // shown textures stay with their images
    WWWDownLoad::LoadImage(url, 5, c);
    // The third hit proves that releasing the cache forces a new download, and the count of 1 that
    // its result is cached again.
    ASSERT_TRUE(FramesUntil([&] { return server.Hits("GET /red.png") == 3 && WWWDownLoad::CacheCount() == 1; }));
}

TEST_F(WebTest, TimedPictureFailuresLeaveTheImageAlone) {
    auto* img = NewImage();
    auto* gone = NewImage("gone");
    WWWDownLoad::LoadImage(server.Url("/missing"), 5, img);
    WWWDownLoad::LoadImage(server.Url("/notimage.png"), 5, img);
    WWWDownLoad::LoadImage(server.Url("/huge.png"), 5, img);
    ImageDownLoad::LoadImage(server.Url("/huge.png"), img);
    WWWDownLoad::LoadImage(server.Url("/blue.png"), 5, gone);
    // The image is destroyed while its download is still under way, so the picture arrives with
    // nowhere to go.
    engine::Destroy(gone->node());
    ASSERT_TRUE(FramesUntil([&] { return engine::WebRequest::RunningCount() == 0; }));
    Frames(2);
    EXPECT_EQ(img->texture(), nullptr);
    EXPECT_EQ(WWWDownLoad::CacheCount(), 0u);  // a picture for an image that is gone is not kept
    EXPECT_TRUE(engine::Log::HistoryContains("not shown"));
    // One hit comes from each loader: the huge picture is requested both times and turned down
    // only after the server was asked.
    EXPECT_EQ(server.Hits("GET /huge.png"), 2);
    EXPECT_TRUE(ImageDownLoad::IsRegistered(img));  // an unreadable picture leaves it waiting
}

TEST_F(WebTest, UntimedPictureRegistersAndWithdraws) {
    std::string url = server.Url("/blue.png");
    auto* kept = NewImage("kept");
    auto* withdrawn = NewImage("withdrawn");
    ImageDownLoad::LoadImage(url, withdrawn);
    EXPECT_TRUE(ImageDownLoad::IsRegistered(withdrawn));
    // Withdrawing removes the registration at once but does not take back the request, which still
    // counts among the server's hits below.
    ImageDownLoad::StopLoadImage(withdrawn);
    EXPECT_FALSE(ImageDownLoad::IsRegistered(withdrawn));
    ASSERT_TRUE(FramesUntil([&] { return engine::WebRequest::RunningCount() == 0; }));
    Frames(2);
    EXPECT_EQ(withdrawn->texture(), nullptr);
    EXPECT_EQ(ImageDownLoad::CacheCount(), 0u);  // nothing cached for a withdrawn image

    ImageDownLoad::LoadImage(url, kept);
    ImageDownLoad::LoadImage(url, kept);  // registered once; downloads twice
    ASSERT_TRUE(FramesUntil([&] { return kept->texture() != nullptr; }));
    // Two loads made just one registration, and the first download to finish uses it up.
    EXPECT_FALSE(ImageDownLoad::IsRegistered(kept));
    ASSERT_TRUE(ImageDownLoad::CachedTexture(url));
    EXPECT_EQ(WWWDownLoad::CachedTexture(url), nullptr);
    ASSERT_TRUE(FramesUntil([&] { return engine::WebRequest::RunningCount() == 0; }));
    // One download for the withdrawn image plus two for the kept one make 3. The second load of
    // the kept image could not use the cache, which was still empty then.
    EXPECT_EQ(server.Hits("GET /blue.png"), 3);

    // From the cache: shown at once, and registered until a download takes it (none will).
    ImageDownLoad::LoadImage(url, withdrawn);
    EXPECT_EQ(withdrawn->texture(), ImageDownLoad::CachedTexture(url));
    EXPECT_TRUE(ImageDownLoad::IsRegistered(withdrawn));
    ImageDownLoad::ReleaseAllTexture();
    EXPECT_EQ(ImageDownLoad::CacheCount(), 0u);
}

TEST_F(WebTest, UntimedPictureFailureKeepsTheImageRegistered) {
    auto* img = NewImage();
    ImageDownLoad::LoadImage(server.Url("/missing"), img);
    ASSERT_TRUE(FramesUntil([&] { return engine::WebRequest::RunningCount() == 0; }));
    Frames(2);
    EXPECT_EQ(img->texture(), nullptr);
    // A failed download does not use up the registration; only a delivered picture, StopLoadImage
    // or the end of the image is seen to remove it in these tests.
    EXPECT_TRUE(ImageDownLoad::IsRegistered(img));
    // A destroyed image leaves the list instead of lingering.
    engine::DestroyImmediate(img->node());
    // No frame runs after DestroyImmediate, so the entry must be gone as soon as that call
    // returns.
    EXPECT_FALSE(ImageDownLoad::IsRegistered(img));
}
