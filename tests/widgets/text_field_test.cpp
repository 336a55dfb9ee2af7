/*
 * Checks text editing in a field, the UTF-8 helpers below it and the way the keyboard is handed
 * around. Text reaches a field either directly or through the dispatcher, which passes it to the
 * one field attached at the time; the field asks its delegate before it changes anything. The
 * delegate here records each question and refuses on demand, and a second log notes when the
 * keyboard opens and closes. Tests attach a field before typing through the dispatcher, then
 * compare the stored text, the shown text and both logs.
 */
#include "widgets/TextField.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Log.h"
#include "core/Director.h"
#include "scene/Scene.h"
#include "support/Harness.h"
#include "widgets/Utf8.h"

using namespace kite;

namespace {

const std::string kFont = std::string(QV_FIXTURES_DIR) + "/fonts/DejaVuSans.ttf";

// Records every hook and refuses on request.
struct Recorder : TextFieldDelegate {
    // Texts as they were offered, including those that were then refused.
    std::vector<std::string> inserted, deleted;
    int attached = 0, detached = 0;
    bool refuseAttach = false, refuseDetach = false, refuseDelete = false, refuseReturn = false;
    // Checked against the count before the new text goes in, so a limit of 20 lets a 21st
    // character through.
    std::size_t maxChars = 1000;  // refuse typing once the field holds more than this

    bool onTextFieldAttachWithIME(TextField*) override {
        ++attached;
        // As in the other hooks, true means refuse. The call is counted first, so refused attempts
        // show up too.
        return refuseAttach;
    }
    bool onTextFieldDetachWithIME(TextField*) override {
        ++detached;
        return refuseDetach;
    }
    bool onTextFieldInsertText(TextField* f, const char* text, std::size_t len) override {
        // Built from pointer and length, so the record does not depend on where a terminating zero
        // stands.
        inserted.emplace_back(text, len);
        // Return arrives as a text of its own, and refusing it keeps the keyboard up.
        if (std::string(text, len) == "\n") return refuseReturn;
        return f->getCharCount() > maxChars;
    }
    bool onTextFieldDeleteBackward(TextField*, const char* text, std::size_t len) override {
        deleted.emplace_back(text, len);
        return refuseDelete;
    }
};

class TextFieldTest : public ::testing::Test {
protected:
    TextFieldTest() : h({768, 1024}) {
        // Logs true for each opening and false for each closing, so the order of changes can be
        // checked as well as their number.
        h.director()->getTextInputDispatcher()->setKeyboardHandler([this](bool open) { opens.push_back(open); });
    }

    TextField* makeField(const std::string& placeholder = "Search") {
        Scene* s = Scene::create();
        TextField* f = TextField::create(placeholder, kFont, 30);
        f->setDelegate(&rec);
        s->addChild(f);
        h.director()->runWithScene(s);
        h.advance(1);
        return f;
    }

    TextInputDispatcher* input() { return h.director()->getTextInputDispatcher(); }

    // Declared before the harness: tearing the director down closes the keyboard into them.
    Recorder rec;
    std::vector<bool> opens;
    qvtest::Harness h;
};

}  // namespace

// ---------------------------------------------------------------------------
// UTF-8
// ---------------------------------------------------------------------------

struct Utf8Case {
    const char* name;
    std::string text;
    // In characters, where each malformed byte counts as one.
    std::size_t length;
    // Byte offset of the last character, 0 for empty text. In "a\xC3\xA9" the last one starts at
    // byte 1, though the text is three bytes long.
    std::size_t lastStart;
};

class Utf8Text : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Text, LengthAndLastCharacter) {
    EXPECT_EQ(utf8::length(GetParam().text), GetParam().length);
    EXPECT_EQ(utf8::lastCharStart(GetParam().text), GetParam().lastStart);
}

// The malformed samples follow one rule: a sequence that is cut short, overlong or a surrogate is
// not taken as a unit. The three surrogate bytes therefore count as 3, with the last starting at
// 2.
INSTANTIATE_TEST_SUITE_P(
    Samples, Utf8Text,
    ::testing::Values(Utf8Case{"empty", "", 0, 0}, Utf8Case{"ascii", "abc", 3, 2},
                      Utf8Case{"twoByte", "a\xC3\xA9", 2, 1}, Utf8Case{"threeByte", "\xE6\x97\xA5", 1, 0},
                      Utf8Case{"fourByte", "x\xF0\x9F\x98\x80", 2, 1},
                      // Malformed tails go one byte at a time.
                      Utf8Case{"loneContinuation", "ab\x80", 3, 2}, Utf8Case{"truncatedThree", "a\xE6\x97", 3, 2},
                      Utf8Case{"overlong", "\xC0\xAF", 2, 1}, Utf8Case{"surrogate", "\xED\xA0\x80", 3, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8, SanitizeReplacesMalformedBytes) {
    EXPECT_EQ(utf8::sanitize("ok \xC3\xA9"), "ok \xC3\xA9");
    // The literal is split because a hex escape takes in all hex digits that follow, and b is one
    // of them.
    EXPECT_EQ(utf8::sanitize("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
    // Two bytes of an unfinished sequence give two replacement characters, matching the way
    // length() counts them.
    EXPECT_EQ(utf8::sanitize("\xE6\x97"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// ---------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------

TEST_F(TextFieldTest, DeletesWholeCharactersOneByOne) {
    TextField* f = makeField();
    // Characters of one, two, three and four bytes, so a deletion that removed a fixed number of
    // bytes would leave a broken one behind.
    const std::string typed = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80";  // a é 日 😀
    f->insertText(typed);
    EXPECT_EQ(f->getString(), typed);
    EXPECT_EQ(f->getCharCount(), 4u);
    // What remains after each deletion; the next list holds what the delegate was offered in the
    // same round.
    const std::vector<std::string> expectLeft = {"a\xC3\xA9\xE6\x97\xA5", "a\xC3\xA9", "a", ""};
    const std::vector<std::string> expectGone = {"\xF0\x9F\x98\x80", "\xE6\x97\xA5", "\xC3\xA9", "a"};
    for (std::size_t i = 0; i < expectLeft.size(); ++i) {
        f->deleteBackward();
        EXPECT_EQ(f->getString(), expectLeft[i]) << i;
        EXPECT_EQ(rec.deleted.back(), expectGone[i]) << i;
    }
    f->deleteBackward();  // nothing left: the delegate is not asked
    EXPECT_EQ(rec.deleted.size(), 4u);
    EXPECT_EQ(f->getString(), "");
}

TEST_F(TextFieldTest, DelegateCanRefuseInsertions) {
    TextField* f = makeField();
    rec.maxChars = 20;  // more than 20 held: refuse
    for (int i = 0; i < 25; ++i) f->insertText("x");
    // The field holds 20 when the 21st x is offered, which passes; the last four find 21 and are
    // refused.
    EXPECT_EQ(f->getCharCount(), 21u);
    // The delegate is asked each time, also for the texts it turns down.
    EXPECT_EQ(rec.inserted.size(), 25u);
    EXPECT_EQ(f->getString(), std::string(21, 'x'));
}

TEST_F(TextFieldTest, DelegateCanRefuseDeletion) {
    TextField* f = makeField();
    f->setString("ab\xF0\x9F\x98\x80");
    rec.refuseDelete = true;
    f->deleteBackward();
    EXPECT_EQ(f->getString(), "ab\xF0\x9F\x98\x80");
    ASSERT_EQ(rec.deleted.size(), 1u);
    EXPECT_EQ(rec.deleted[0], "\xF0\x9F\x98\x80");  // offered the whole character
}

TEST_F(TextFieldTest, MalformedInputIsStoredAsValidText) {
    TextField* f = makeField();
    f->insertText("a\xFF");
    EXPECT_EQ(f->getString(), "a\xEF\xBF\xBD");
    // The replacement character is three bytes long and goes in a single deletion, like any other
    // character.
    f->deleteBackward();
    EXPECT_EQ(f->getString(), "a");
}

TEST_F(TextFieldTest, PlaceholderShowsWhileEmpty) {
    TextField* f = makeField("Type a name");
    f->setPlaceholderColor(Color3{100, 100, 100});
    f->setTextColor(colors::black);
    EXPECT_TRUE(f->isShowingPlaceholder());
    EXPECT_EQ(f->getShownString(), "Type a name");
    EXPECT_EQ(f->getString(), "");
    // Names the base class to read the colour the label is drawn with, which switches between
    // placeholder and text colour.
    EXPECT_EQ(f->Label::getColor(), (Color3{100, 100, 100}));
    EXPECT_NE(h.findLabel("Type a name"), nullptr);
    float emptyWidth = f->getContentSize().width;
    EXPECT_GT(emptyWidth, 0);  // the real font measured the placeholder

    f->insertText("Al");
    EXPECT_FALSE(f->isShowingPlaceholder());
    EXPECT_EQ(f->getShownString(), "Al");
    EXPECT_EQ(f->Label::getColor(), colors::black);
    EXPECT_EQ(h.findLabel("Type a name"), nullptr);
    // The size follows the shown text, and "Al" is narrower than the placeholder.
    EXPECT_LT(f->getContentSize().width, emptyWidth);

    // Two deletions for two characters; the second empties the field and brings the placeholder
    // back.
    f->deleteBackward();
    f->deleteBackward();
    EXPECT_EQ(f->getShownString(), "Type a name");
    EXPECT_EQ(f->Label::getColor(), (Color3{100, 100, 100}));

    f->setPlaceholder("");  // an empty placeholder shows nothing
    EXPECT_EQ(f->getShownString(), "");
}

TEST_F(TextFieldTest, MissingFontStillEdits) {
    std::vector<std::string> lines;
    setLogSink([&](const std::string& l) { lines.push_back(l); });
    Scene* s = Scene::create();
    TextField* f = TextField::create("p", "no-such-font.ttf", 20);
    s->addChild(f);
    f->insertText("ok");
    // A second edit is needed to see that the font problem is not reported again.
    f->insertText("!");
    // The sink writes to a local vector, so it has to be removed before the test returns.
    setLogSink(nullptr);
    EXPECT_EQ(f->getString(), "ok!");
    EXPECT_EQ(lines.size(), 1u);  // reported once, not at every keystroke
}

// ---------------------------------------------------------------------------
// Keyboard
// ---------------------------------------------------------------------------

TEST_F(TextFieldTest, AttachRoutesTypingThroughTheDispatcher) {
    TextField* f = makeField();
    input()->dispatchInsertText("lost");  // nobody attached yet
    EXPECT_EQ(f->getString(), "");
    EXPECT_TRUE(f->attachWithIME());
    EXPECT_TRUE(f->isAttachedWithIME());
    // The field has more than one base class, so the cast picks the base whose address the
    // dispatcher holds.
    EXPECT_EQ(input()->current(), static_cast<TextInputDelegate*>(f));
    EXPECT_EQ(opens, std::vector<bool>{true});
    input()->dispatchInsertText("h\xC3\xA9");
    // Takes away the two-byte é as one character, leaving "h" for the next letter to follow.
    input()->dispatchDeleteBackward();
    input()->dispatchInsertText("i");
    EXPECT_EQ(f->getString(), "hi");
    EXPECT_TRUE(f->detachWithIME());
    EXPECT_EQ(input()->current(), nullptr);
    EXPECT_EQ(opens, (std::vector<bool>{true, false}));
    EXPECT_EQ(rec.attached, 1);
    EXPECT_EQ(rec.detached, 1);
}

TEST_F(TextFieldTest, DelegateCanRefuseTheKeyboard) {
    TextField* f = makeField();
    rec.refuseAttach = true;
    EXPECT_FALSE(f->attachWithIME());
    EXPECT_EQ(input()->current(), nullptr);
    rec.refuseAttach = false;
    ASSERT_TRUE(f->attachWithIME());
    rec.refuseDetach = true;
    EXPECT_FALSE(f->detachWithIME());
    // A refused detach has to leave the field attached, not stop halfway with the keyboard
    // belonging to nobody.
    EXPECT_EQ(input()->current(), static_cast<TextInputDelegate*>(f));
}

TEST_F(TextFieldTest, ReturnKeyClosesTheKeyboardWithoutTyping) {
    TextField* f = makeField();
    ASSERT_TRUE(f->attachWithIME());
    input()->dispatchInsertText("ab\ncd");
    EXPECT_EQ(f->getString(), "ab");
    // The text is split at the line break: "ab" is inserted, Return closes the keyboard, and "cd"
    // is dropped without the delegate being asked.
    EXPECT_EQ(rec.inserted, (std::vector<std::string>{"ab", "\n"}));
    EXPECT_FALSE(f->isAttachedWithIME());
    EXPECT_EQ(input()->current(), nullptr);

    rec.refuseReturn = true;  // a delegate may keep the keyboard up
    // The first Return closed the keyboard, so the field has to attach again.
    ASSERT_TRUE(f->attachWithIME());
    input()->dispatchInsertText("\n");
    EXPECT_TRUE(f->isAttachedWithIME());
    EXPECT_EQ(f->getString(), "ab");
}

TEST_F(TextFieldTest, AnotherFieldTakingTheKeyboardDetachesTheFirst) {
    TextField* a = makeField();
    // Gets no delegate, so the detach count below comes from the first field alone.
    TextField* b = TextField::create("other", kFont, 20);
    h.runningScene()->addChild(b);
    ASSERT_TRUE(a->attachWithIME());
    ASSERT_TRUE(b->attachWithIME());
    EXPECT_FALSE(a->isAttachedWithIME());
    EXPECT_EQ(rec.detached, 1);  // told, though it could not refuse
    input()->dispatchInsertText("z");
    EXPECT_EQ(b->getString(), "z");
    EXPECT_EQ(a->getString(), "");
}

TEST_F(TextFieldTest, LeavingTheStageOrDyingGivesTheKeyboardBack) {
    TextField* f = makeField();
    ASSERT_TRUE(f->attachWithIME());
    f->removeFromParent();
    EXPECT_EQ(input()->current(), nullptr);

    {
        // Not part of a scene, so leaving the stage cannot detach it; its destruction has to.
        Ptr<TextField> loose = Ptr<TextField>(TextField::create("", kFont, 20));
        ASSERT_TRUE(loose->attachWithIME());
        EXPECT_EQ(input()->current(), static_cast<TextInputDelegate*>(loose.get()));
    }
    drainAutoreleasePool();  // the last reference goes: the dispatcher must not keep it
    EXPECT_EQ(input()->current(), nullptr);
    // Typing with nobody attached must do nothing; a pointer left in the dispatcher would be used
    // here.
    input()->dispatchInsertText("safe");
}
