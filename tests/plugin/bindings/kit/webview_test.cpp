// The call protocol of the kit's web view: what a posted text gets back.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "plugin/bindings/kit/webview.h"

using nlohmann::json;
using vstwebview::Webview;

namespace {

// Makes a function that ignores its arguments and gives the same answer on each call. The value is
// captured by copy, so the function can outlive the argument.
vstwebview::WebviewFunction answering(json value) {
    return [value](Webview*, int, const std::string&, const json&) { return value; };
}

}  // namespace

TEST(Webview, DispatchAnswersWithTheResolveScript) {
    Webview page;
    page.Bind("getPluginVersion", answering("1.0.0.0"));
    // The id appears twice in the answer: the script resolves the waiting entry and then deletes
    // it, so that answered calls do not pile up in the page.
    EXPECT_EQ(page.dispatch(R"({"id":1,"method":"getPluginVersion","params":[]})"),
              R"(window._rpc[1].resolve("1.0.0.0"); delete window._rpc[1])");
}

TEST(Webview, TheFunctionGetsViewIdNameAndParams) {
    Webview page;
    Webview* seenView = nullptr;
    int seenId = 0;
    std::string seenName;
    json seenParams;
    // The arguments are copied out because the test looks at them after dispatch() has returned.
    page.Bind("f", [&](Webview* view, int id, const std::string& name, const json& params) {
        seenView = view;
        seenId = id;
        seenName = name;
        seenParams = params;
        return json(nullptr);
    });
    // A null result is still an answer: the call is resolved with null, not left waiting.
    EXPECT_EQ(page.dispatch(R"({"id":42,"method":"f","params":[1,"x",{"k":true}]})"),
              "window._rpc[42].resolve(null); delete window._rpc[42]");
    EXPECT_EQ(seenView, &page);
    EXPECT_EQ(seenId, 42);
    EXPECT_EQ(seenName, "f");
    EXPECT_EQ(seenParams, json::parse(R"([1,"x",{"k":true}])"));

    // A message without params gets an empty argument array.
    page.dispatch(R"({"id":2,"method":"f"})");
    // The array is replaced by an empty one, not left over from the call before.
    EXPECT_EQ(seenParams, json::array());
}

TEST(Webview, MessagesThatAreNotCallsGetNothing) {
    Webview page;
    int calls = 0;
    page.Bind("f", [&](Webview*, int, const std::string&, const json&) {
        ++calls;
        return json(true);
    });
    // The id must be a whole number that fits an int. 1.5 and 1e300 are valid JSON numbers but
    // fail that, and 4294967296 would become 0 if it were cut to 32 bits, answering a call nobody
    // made.
    const char* texts[] = {
        R"({"id":1,"method":"g","params":[]})",           // not bound
        R"({"id":1,"method":"F","params":[]})",           // names are exact
        "not json",
        "",
        R"([1,"f",[]])",
        R"({"method":"f","params":[]})",                  // no id
        R"({"id":"1","method":"f","params":[]})",         // id as text
        R"({"id":1.5,"method":"f","params":[]})",
        R"({"id":1e300,"method":"f","params":[]})",
        R"({"id":4294967296,"method":"f","params":[]})",  // outside int
        R"({"id":1,"method":7,"params":[]})",
        R"({"id":1,"params":[]})",
        "{\"id\":1,\"method\":\"f\",\"params\":[\"\xff\"]}",  // invalid UTF-8 is not JSON
    };
    // An empty result means that there is no script to run. Without a usable id there is no entry
    // to resolve, and an unknown method is treated the same way.
    for (const char* text : texts) EXPECT_EQ(page.dispatch(text), "") << text;
    // Most of the texts name the bound "f", so this shows that they were refused before the
    // function ran.
    EXPECT_EQ(calls, 0);
}

TEST(Webview, BindingAgainReplacesTheFunctionAndKeepsItsPlace) {
    Webview page;
    page.Bind("a", answering(1));
    page.Bind("b", answering(2));
    page.Bind("a", answering(3));
    // "a" was bound again after "b" but stays first, and it is listed once.
    EXPECT_EQ(page.boundNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(page.dispatch(R"({"id":5,"method":"a","params":[]})"),
              "window._rpc[5].resolve(3); delete window._rpc[5]");
}

TEST(Webview, AnswersAreCompactUtf8WithInvalidBytesReplaced) {
    struct Case {
        json value;
        std::string expected;
    };
    // Object keys are sorted, so "a" comes before "b" whatever the order of insertion. The
    // literals are split before the "e" because it is a hex digit and would be read as part of the
    // escape. A stray 0xFF becomes EF BF BD, the UTF-8 form of U+FFFD, where a strict dump would
    // throw.
    const Case cases[] = {
        {json{{"b", 1}, {"a", json::array({1, 2})}}, R"({"a":[1,2],"b":1})"},
        {json("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"), "\"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\""},
        {json("bad \xFF byte"), "\"bad \xEF\xBF\xBD byte\""},
        {json("quote \" and </script>"), R"("quote \" and </script>")"},
    };
    for (const Case& c : cases) {
        Webview page;
        page.Bind("f", answering(c.value));
        EXPECT_EQ(page.dispatch(R"({"id":3,"method":"f","params":[]})"),
                  "window._rpc[3].resolve(" + c.expected + "); delete window._rpc[3]");
    }
}

TEST(Webview, AThrowingBodyGivesTheErrorAnswerAndTheNextCallWorks) {
    Webview page;
    // The return type is written out because a body that only throws would be deduced as void.
    page.Bind("boom", [](Webview*, int, const std::string&, const json&) -> json { throw std::runtime_error("x"); });
    // An int is not a std::exception, so a handler for that type alone would let it through.
    page.Bind("odd", [](Webview*, int, const std::string&, const json&) -> json { throw 7; });
    page.Bind("fine", answering("ok"));
    // Both get the same fixed text; the exception's own message "x" does not reach the page.
    for (const char* name : {"boom", "odd"})
        EXPECT_EQ(page.dispatch(json{{"id", 9}, {"method", name}, {"params", json::array()}}.dump()),
                  R"(window._rpc[9].resolve({"error":"internal error","ok":false}); delete window._rpc[9])");
    EXPECT_EQ(page.dispatch(R"({"id":10,"method":"fine","params":[]})"),
              R"(window._rpc[10].resolve("ok"); delete window._rpc[10])");
}

TEST(Webview, AFunctionMayRebindItselfWhileItRuns) {
    Webview page;
    // The function replaces the entry it was called from, so dispatch() must keep the running one
    // alive until it returns. The first answer is still its own.
    page.Bind("f", [&](Webview* view, int, const std::string&, const json&) {
        view->Bind("f", answering("second"));
        return json("first");
    });
    EXPECT_EQ(page.dispatch(R"({"id":1,"method":"f","params":[]})"),
              R"(window._rpc[1].resolve("first"); delete window._rpc[1])");
    EXPECT_EQ(page.dispatch(R"({"id":2,"method":"f","params":[]})"),
              R"(window._rpc[2].resolve("second"); delete window._rpc[2])");
}

TEST(Webview, PageScriptDefinesEveryNameQuoted) {
    Webview page;
    page.Bind("getPluginVersion", answering(1));
    // A quote in a name has to be escaped, or it would end the string in the generated script
    // early.
    page.Bind("odd\"name", answering(1));
    const std::string script = page.pageScript();
    EXPECT_NE(script.find(R"(var n="getPluginVersion")"), std::string::npos);
    EXPECT_NE(script.find(R"(var n="odd\"name")"), std::string::npos);
    // Each defined function posts the id, method and params fields that dispatch() reads.
    EXPECT_NE(script.find("window._rpcPost(JSON.stringify({id:seq,method:n,params:params}))"), std::string::npos);
}

TEST(Webview, ScriptsGoToTheSinkAndObserversHearTheClose) {
    std::vector<std::string> scripts;
    // Declared outside the block below, so that it is still there when the page is destroyed and
    // reports its close.
    struct Observer : vstwebview::WebviewObserver {
        int closed = 0;
        void webviewClosed(Webview*) override { ++closed; }
    } observer;
    {
        Webview page;
        // Dropped for good, not queued: setting a sink afterwards does not bring it back.
        page.evalScript("dropped();");  // no engine yet
        page.setScriptSink([&](const std::string& s) { scripts.push_back(s); });
        page.evalScript("one();");
        page.addObserver(&observer);
        // Adding the same observer twice counts once, as the single close below shows.
        page.addObserver(&observer);
    }
    EXPECT_EQ(scripts, std::vector<std::string>{"one();"});
    EXPECT_EQ(observer.closed, 1);
}
