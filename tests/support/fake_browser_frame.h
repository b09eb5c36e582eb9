/*
 * Stands in for native windows by answering size, DPI and availability questions from plain
 * fields. create() stores the caller's callbacks in a state that it shares with the returned
 * frame, and calls on the frame write to that state. In the other direction a test fires the
 * stored events, or sets answer and duringQuestion before a confirm(). A frame frees itself in
 * destroy(), so the caller must have released its unique_ptr by then.
 */
#pragma once

// Test helper: a window-system stand-in for the TONE3000 window. Each frame
// records what it was told in a FakeFrameState that the factory keeps, so a
// test can still read it after the frame freed itself.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser_frame.h"

namespace vesh::test {

struct FakeFrameState {
    void* ownerWindow = nullptr;
    vesh::platform::FrameSpec spec;
    vesh::platform::FrameEvents events;
    std::string title, address, status;
    bool statusIsError = false;
    std::map<int, bool> enabled;
    int fronts = 0, postedCloses = 0;
    bool minimised = false, destroyed = false, ownThread = true;
    std::vector<std::string> questions;
    bool answer = false;
    std::function<void()> duringQuestion;  // runs while the question is open
};

struct FakeBrowserFrame : vesh::platform::BrowserFrame {
    std::shared_ptr<FakeFrameState> state;
    explicit FakeBrowserFrame(std::shared_ptr<FakeFrameState> s) : state(std::move(s)) {}
    void setTitle(const std::string& t) override { state->title = t; }
    void setAddress(const std::string& a) override { state->address = a; }
    void setStatus(const std::string& t, bool e) override {
        state->status = t;
        state->statusIsError = e;
    }
    void setButtonEnabled(int id, bool on) override { state->enabled[id] = on; }
    void bringToFront() override {
        ++state->fronts;
        state->minimised = false;
    }
    bool isMinimised() const override { return state->minimised; }
    void destroy() override {
        if (state->destroyed) return;
        // Set before the callback, so a second destroy() made from inside events.destroyed()
        // returns at once instead of deleting the frame twice.
        state->destroyed = true;
        auto s = state;
        s->events.destroyed();
        if (!inQuestion) delete this;  // else freed when the question returns
    }
    void postClose() override { ++state->postedCloses; }
    bool onOwnThread() const override { return state->ownThread; }
    bool confirm(const std::string& text, const std::string& caption) override {
        // Caption "Close" with text "Sure?" is recorded as "Close: Sure?".
        state->questions.push_back(caption + ": " + text);
        inQuestion = true;
        if (state->duringQuestion) state->duringQuestion();
        inQuestion = false;
        // A destroy() during the question left the object alive because this call still runs on
        // it. After the delete no member may be read, hence the literal false.
        if (state->destroyed) {
            delete this;
            return false;
        }
        return state->answer;
    }
    void* engineParent() override { return nullptr; }

private:
    bool inQuestion = false;
};

struct FakeBrowserFrameFactory : vesh::platform::BrowserFrameFactory {
    bool usable = true, failCreate = false;
    vesh::platform::FrameArea work{0, 0, 1920, 1080};
    unsigned dpiValue = 96;
    std::vector<std::shared_ptr<FakeFrameState>> frames;

    bool available() override { return usable; }
    vesh::platform::FrameArea workArea(void*) override { return work; }
    unsigned dpi(void*) override { return dpiValue; }
    std::unique_ptr<vesh::platform::BrowserFrame> create(void* owner, const vesh::platform::FrameSpec& spec,
                                                         vesh::platform::FrameEvents events) override {
        // A failed creation adds no entry, so an index into frames counts successful creations.
        if (failCreate) return nullptr;
        auto s = std::make_shared<FakeFrameState>();
        s->ownerWindow = owner;
        s->spec = spec;
        s->events = std::move(events);
        s->title = spec.title;
        s->status = spec.status;
        frames.push_back(s);
        return std::make_unique<FakeBrowserFrame>(s);
    }
    // A posted close as the main loop would deliver it.
    void runPostedClose(std::size_t i) { frames.at(i)->events.closeRequested(); }
};

}  // namespace vesh::test
