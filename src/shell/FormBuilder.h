#pragma once
// A window's controls as a table: one row a control, in the order they are
// created (which is their stacking and their tab order), placed in twips
// inside their container. Build() makes the controls of a table and hands each
// row's member its control: a row that names its member instead of a name,
//     {kind::Button, into<&frmAbout::cmdOK>, "", "确定", ...},
// makes the control cmdOK and binds it to frmAbout::cmdOK.
// Bind() hands members controls found by name (controls a table made
// elsewhere), and stops the program at once when a name is missing or names
// a control of another kind: a table and its window that disagree are a
// fault of the program, not of its data.
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QCheckBox>
#include <QTabWidget>
#include <array>
#include <span>
#include <string_view>
#include <type_traits>

#include "DataGrid.h"
#include "FieldRules.h"
#include "ProvinceButton.h"

namespace ui {

// What a row makes: the class of its control, and how to make one.
struct Kind {
    const QMetaObject* meta;
    QWidget* (*make)(QWidget* parent);
};

template <class W>
QWidget* MakeControl(QWidget* parent)
{
    return new W(parent);
}

// A kind of control, W: a row's first column.
template <class W>
struct KindOf {
    constexpr operator Kind() const { return {&W::staticMetaObject, &MakeControl<W>}; }
};

namespace detail {

// The window and the control class of a member that holds a control.
template <class>
struct MemberOf;
template <class Window, class W>
struct MemberOf<W* Window::*> {
    using window = Window;
    using control = W;
};

// The name of a member, as the compiler spells this function:
// "... [with auto member = &Window::name; ...]" (GCC) or "[member = &Window::name]" (Clang).
template <auto member>
constexpr std::string_view MemberSpelling()
{
    std::string_view s = __PRETTY_FUNCTION__;
    s.remove_prefix(s.find("member = &") + 10);
    s = s.substr(0, s.find_first_of(";]"));
    s.remove_prefix(s.rfind("::") + 2);
    return s;
}

constexpr bool IsIdentifier(std::string_view s)
{
    if (s.empty() || (s[0] >= '0' && s[0] <= '9'))
        return false;
    for (char c : s)
        if (!(c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    return true;
}

// The member's name as a C string.
template <auto member>
struct MemberName {
    static constexpr std::string_view spelling = MemberSpelling<member>();
    static_assert(IsIdentifier(spelling), "the compiler spells a member otherwise than expected");
    static constexpr std::array<char, spelling.size() + 1> text = [] {
        std::array<char, spelling.size() + 1> a {};
        for (std::size_t i = 0; i < spelling.size(); ++i)
            a[i] = spelling[i];
        return a;
    }();
};

} // namespace detail

// Stops the program: root, which built a row bound to a member of window, is
// no such window.
[[noreturn]] void NotTheWindow(const QWidget* root, const QWidget* control, const char* window);

template <auto member>
void HandTo(QWidget* root, QWidget* control)
{
    using M = detail::MemberOf<decltype(member)>;
    auto* window = dynamic_cast<typename M::window*>(root);
    if (!window)
        NotTheWindow(root, control, M::window::staticMetaObject.className());
    window->*member = static_cast<typename M::control*>(control);
}

// In a row's name column: the member of the window that holds the row's
// control; the control is named as the member is.
template <auto member>
struct Into {};
template <auto member>
inline constexpr Into<member> into {};

namespace kind {
inline constexpr auto Label = KindOf<QLabel>();
inline constexpr auto Line = KindOf<QLineEdit>();          // a one-line text box
inline constexpr auto Memo = KindOf<LimitedTextEdit>();    // a text box of many lines
inline constexpr auto Button = KindOf<QPushButton>();
inline constexpr auto Option = KindOf<QRadioButton>();
inline constexpr auto Check = KindOf<QCheckBox>();
inline constexpr auto Combo = KindOf<QComboBox>();
inline constexpr auto Frame = KindOf<QGroupBox>();         // a frame holding controls, caption on its border
inline constexpr auto Shape = KindOf<QFrame>();            // a line or a box drawn
inline constexpr auto Date = KindOf<QDateEdit>();
inline constexpr auto List = KindOf<QListWidget>();
inline constexpr auto Grid = KindOf<DataGrid>();
inline constexpr auto Tabs = KindOf<QTabWidget>();
// A page of a page set: its container is the page set, its text the tab's caption.
inline constexpr auto Page = KindOf<QWidget>();
// The province picker beside a licence box; its buddy is that box.
inline constexpr auto Province = KindOf<ProvinceButton>();
} // namespace kind

// The looks of a control, combined with |. One font at most.
enum Style : unsigned {
    Plain = 0,
    // Fonts: 宋体 at the given size.
    Song9 = 1,
    Song105 = 2,
    Song105Bold = 3,
    Song12Bold = 4,
    Song15 = 5,
    Song2175 = 6,   // 21.75 points
    Song24 = 7,
    FontMask = 0xF,

    FitText = 1u << 4,       // sized to its text, placed by its top-left corner (width, height unused)
    ShownOnly = 1u << 5,     // read-only, black on white: shows a value, never typed into
    Locked = 1u << 6,        // disabled as well
    RedText = 1u << 7,
    BlueCaption = 1u << 8,   // a frame's caption in blue; its controls keep the window's colour
    RightAligned = 1u << 9,  // text at the right, centred top to bottom
    TopLeft = 1u << 10,      // text from the top-left corner
    Centred = 1u << 11,
    Wrapped = 1u << 12,
    Scaled = 1u << 13,       // a picture stretched to the control
    Password = 1u << 14,     // every typed character shows as "*"
    NotAutoDefault = 1u << 15,
    EnterPresses = 1u << 16, // Enter on the focused button presses it
    DefaultButton = 1u << 17,
    HLine = 1u << 18,        // a shape: a horizontal line (plain unless Sunken)
    Sunken = 1u << 19,
    Box = 1u << 20,          // a shape: a plain box
    MouseThrough = 1u << 21, // clicks pass through to what lies under it
    Calendar = 1u << 22,     // a date picker with its calendar, typed year first
    Filled = 1u << 23,       // a shape filled white, its border grey
    Black = 1u << 24,        // with Filled: filled black
    // Placed or sized again by the window's own code once built (a place
    // that depends on the fonts or the page set): the row gives the design.
    Adjusted = 1u << 25,

    // The shared looks.
    Field = Song105,                      // a text box of a form
    FieldLabel = Song105Bold | FitText,   // the caption beside a field
    Shown = Song105 | ShownOnly,          // a field that shows a value of the record
    Outline = Box | MouseThrough,         // a box drawn round a picture
    CommandButton = NotAutoDefault | EnterPresses,
};
constexpr Style operator|(Style a, Style b)
{
    return Style(unsigned(a) | unsigned(b));
}

// One control. Container and buddy name other rows of the same table; an
// empty container is the window itself. A label's buddy is the field it
// names; a province picker's buddy is the licence box it writes into. Texts
// are UTF-8. A row whose name column is into<&Window::member> names its
// control as the member is and hands the control to it; a member of another
// kind than its row does not compile.
struct Control {
    template <class W>
    constexpr Control(KindOf<W> kind, const char* name, const char* container, const char* text, int left, int top,
                      int width, int height, Style style = Plain, const char* buddy = "")
        : kind(kind)
        , name(name)
        , container(container)
        , text(text)
        , left(left)
        , top(top)
        , width(width)
        , height(height)
        , style(style)
        , buddy(buddy)
    {
    }
    template <class W, auto member>
    constexpr Control(KindOf<W> kind, Into<member>, const char* container, const char* text, int left, int top,
                      int width, int height, Style style = Plain, const char* buddy = "")
        : Control(kind, detail::MemberName<member>::text.data(), container, text, left, top, width, height, style, buddy)
    {
        static_assert(std::is_base_of_v<typename detail::MemberOf<decltype(member)>::control, W>,
                      "the member holds another kind of control than its row makes");
        hand = &HandTo<member>;
    }

    Kind kind;
    const char* name;
    const char* container;
    const char* text;
    int left;
    int top;
    int width;
    int height;
    Style style = Plain;
    const char* buddy = "";
    void (*hand)(QWidget* root, QWidget* control) = nullptr;   // hands the control to its member
};
using Table = std::span<const Control>;

// Whether a style names a font, and the font it names.
bool HasFont(Style style);
QFont FontOf(Style style);

// Makes the controls of the table under root, in order, handing each bound
// row's control to its member of root, and then gives each label its buddy.
void Build(QWidget* root, Table table);

// The tables built under root, in the order they were built.
QList<Table> BuiltTables(const QWidget* root);

// One member and the name of its control (a widget, or an action of a menu).
class Member {
public:
    template <class W>
    Member(W*& member, const char* name)
        : m_slot(&member)
        , m_assign([](void* slot, QObject* o) { *static_cast<W**>(slot) = static_cast<W*>(o); })
        , m_meta(&W::staticMetaObject)
        , m_name(name)
    {
        static_assert(std::is_base_of_v<QObject, W>);
    }
    void bind(const QWidget* root) const;

private:
    void* m_slot;
    void (*m_assign)(void* slot, QObject* control);
    const QMetaObject* m_meta;
    const char* m_name;
};

// Gives every member its control; a name that is missing, or a control of
// another kind, ends the program at once.
void Bind(const QWidget* root, std::initializer_list<Member> members);

// The control of a name under root, of kind W (qFatal otherwise).
QObject* Find(const QWidget* root, const char* name, const QMetaObject* meta);
template <class W>
W* Find(const QWidget* root, const char* name)
{
    return static_cast<W*>(Find(root, name, &W::staticMetaObject));
}

} // namespace ui
