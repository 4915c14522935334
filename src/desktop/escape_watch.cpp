#include "desktop/escape_watch.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

namespace {

constexpr xcb_keysym_t kEscapeSym = 0xff1b;

class NoEscapeWatch final : public EscapeWatch {
public:
    void arm() override {}
    bool pressed() override { return false; }
    void disarm() override {}
};

// A second client of the X server that asks for the key presses of our
// windows. X lets any number of clients select KeyPress on a window, so the
// toolkit's connection gets every event as before and handles it later.
class XcbEscapeWatch final : public EscapeWatch {
public:
    explicit XcbEscapeWatch(xcb_connection_t* connection) : connection_(connection) { escape_ = escapeKeycodes(); }
    ~XcbEscapeWatch() override { xcb_disconnect(connection_); }

    void arm() override
    {
        watched_.clear();
        for (const QWindow* window : QGuiApplication::topLevelWindows())
            if (window->isVisible())
                watchTree(static_cast<xcb_window_t>(window->winId()), 0);
        // Whatever came before the command is not meant for it.
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        drain();
        seen_ = false;
    }

    bool pressed() override
    {
        drain();
        return seen_;
    }
    std::optional<std::uint32_t> pressTime() const override
    {
        return seen_ ? std::optional<std::uint32_t>(time_) : std::nullopt;
    }

    void disarm() override
    {
        const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
        for (const xcb_window_t window : watched_)
            xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &none);
        watched_.clear();
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        drain();
        seen_ = false;
    }

private:
    // Key events start at the focus window's child under the pointer and only
    // reach its parent when no client selects them there: native children too.
    void watchTree(xcb_window_t window, int depth)
    {
        const std::uint32_t keys = XCB_EVENT_MASK_KEY_PRESS;
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &keys);
        watched_.push_back(window);
        if (depth >= 8)
            return;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!tree)
            return;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const int count = xcb_query_tree_children_length(tree);
        for (int i = 0; i < count; ++i)
            watchTree(children[i], depth + 1);
        free(tree);
    }

    // Takes what has arrived, without waiting; errors (a window gone) are events too.
    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
                for (const xcb_keycode_t code : escape_)
                    if (!seen_ && key->detail == code) {
                        seen_ = true;
                        time_ = key->time; // the server's clock, as the toolkit's events carry it
                    }
            }
            free(event);
        }
    }

    std::vector<xcb_keycode_t> escapeKeycodes()
    {
        std::vector<xcb_keycode_t> codes;
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count)),
            nullptr);
        if (!map)
            return codes;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        const int perCode = map->keysyms_per_keycode;
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < perCode; ++j)
                if (syms[i * perCode + j] == kEscapeSym) {
                    codes.push_back(static_cast<xcb_keycode_t>(first + i));
                    break;
                }
        free(map);
        return codes;
    }

    xcb_connection_t* connection_;
    std::vector<xcb_keycode_t> escape_;
    std::vector<xcb_window_t> watched_;
    bool seen_ = false;
    std::uint32_t time_ = 0;
};

} // namespace

std::unique_ptr<EscapeWatch> windowSystemEscapeWatch()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::make_unique<NoEscapeWatch>();
    // The toolkit is given no -display argument, so it is on $DISPLAY too.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return std::make_unique<NoEscapeWatch>();
    }
    return std::make_unique<XcbEscapeWatch>(connection);
}
