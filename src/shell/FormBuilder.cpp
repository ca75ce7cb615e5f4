/*
 * Builds a window's controls from a table in two passes: the first makes, names, fills and places
 * each control, the second ties buddies and corrects colours, which needs the whole table built.
 * The table is then recorded on the window. Bind runs after that and hands controls, found by name
 * and checked by type, to member slots. A mistake in a table or a name ends the program through
 * qFatal, so it shows as soon as the window is built.
 */
#include "FormBuilder.h"

#include <QHash>
#include <QPlainTextEdit>

#include "DatePicker.h"
#include "Fonts.h"
#include "Keys.h"
#include "Twips.h"

namespace ui {

namespace {

// The tables built under a window, kept as a hidden child of it.
class TableRecord : public QObject {
public:
    using QObject::QObject;
    // In the order they were built, one entry for each Build call on the window.
    QList<Table> tables;
};

// TableRecord has no Q_OBJECT, so qobject_cast could not tell it from a plain QObject; hence the
// dynamic_cast over the direct children.
TableRecord* recordOf(const QWidget* root)
{
    for (QObject* c : root->children())
        if (auto* r = dynamic_cast<TableRecord*>(c))
            return r;
    return nullptr;
}

// One shared bit is enough, so this suits looks that are single flags. Fonts are values under
// FontMask and go through HasFont and FontOf instead.
bool has(Style style, Style look)
{
    return (unsigned(style) & unsigned(look)) != 0;
}

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

QString windowName(const QWidget* root)
{
    return root->objectName().isEmpty() ? QString::fromLatin1(root->metaObject()->className()) : root->objectName();
}

// An empty text leaves what the control already shows, for instance what the row's hand function
// set. Kinds not listed here ignore the text.
void setText(QWidget* w, const QString& t)
{
    if (t.isEmpty())
        return;
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(t);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(t);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(t);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(t);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(t);
    else if (auto* d = qobject_cast<DataGrid*>(w))
        d->setCaption(t);
}

void setColour(QWidget* w, QPalette::ColorRole role, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(role, colour);
    w->setPalette(p);
}

// Looks that exclude each other are settled by order, the later one winning: a label with both
// TopLeft and Centred ends up centred.
void applyLooks(QWidget* w, Style style)
{
    if (HasFont(style))
        w->setFont(FontOf(style));
    if (auto* l = qobject_cast<QLabel*>(w)) {
        if (has(style, RightAligned))
            l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        if (has(style, TopLeft))
            l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (has(style, Centred))
            l->setAlignment(Qt::AlignCenter);
        if (has(style, Wrapped))
            l->setWordWrap(true);
        if (has(style, Scaled))
            l->setScaledContents(true);
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        if (has(style, Password)) {
            e->setEchoMode(QLineEdit::Password);
            // Every typed character shows as "*", whatever the style would use.
            e->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
        }
        if (has(style, ShownOnly)) {
            e->setReadOnly(true);
            // Setting a colour without naming a group covers the disabled group too, so the
            // palette stays black on white when the field is also Locked.
            QPalette p = e->palette();
            p.setColor(QPalette::Base, Qt::white);
            p.setColor(QPalette::Text, Qt::black);
            e->setPalette(p);
        }
    }
    if (has(style, Locked))
        w->setEnabled(false);
    if (has(style, RedText))
        setColour(w, QPalette::WindowText, Qt::red);
    if (has(style, BlueCaption))
        setColour(w, QPalette::WindowText, Qt::blue);
    if (auto* b = qobject_cast<QPushButton*>(w)) {
        if (has(style, NotAutoDefault))
            b->setAutoDefault(false);
        if (has(style, DefaultButton))
            b->setDefault(true);
        if (has(style, EnterPresses))
            PressOnEnter(b);
    }
    // A QLabel is a QFrame as well, so it is shut out here to keep the frame looks off labels.
    if (auto* f = qobject_cast<QFrame*>(w); f && !qobject_cast<QLabel*>(w)) {
        if (has(style, HLine)) {
            f->setFrameShape(QFrame::HLine);
            f->setFrameShadow(has(style, Sunken) ? QFrame::Sunken : QFrame::Plain);
        }
        if (has(style, Box)) {
            f->setFrameShape(QFrame::Box);
            f->setFrameShadow(QFrame::Plain);
        }
        if (has(style, Filled)) {
            QPalette p = f->palette();
            p.setColor(QPalette::Window, has(style, Black) ? Qt::black : Qt::white);
            // Plain frames draw their line in WindowText, which makes the outline grey. The fill
            // needs autoFillBackground, since a child widget does not paint its Window colour by
            // default.
            p.setColor(QPalette::WindowText, QColor(128, 128, 128));
            f->setPalette(p);
            f->setAutoFillBackground(true);
        }
    }
    if (has(style, MouseThrough))
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (auto* d = qobject_cast<QDateEdit*>(w); d && has(style, Calendar)) {
        d->setCalendarPopup(true);
        TypeDatesYearFirst(d);
    }
}

} // namespace

bool HasFont(Style style)
{
    return (unsigned(style) & FontMask) != 0;
}

QFont FontOf(Style style)
{
    // The font is one value under the mask, so a style carries at most one. Without one,
    // applyLooks sets no font and the control keeps the one it inherits.
    switch (unsigned(style) & FontMask) {
    case Song9: return SongTi(9);
    case Song105: return SongTi(10.5);
    case Song105Bold: return SongTi(10.5, true);
    case Song12Bold: return SongTi(12, true);
    case Song15: return SongTi(15);
    case Song2175: return SongTi(21.75);
    case Song24: return SongTi(24);
    default: return QFont();
    }
}

// A container must stand before its contents in the table, or come from an earlier Build on the
// same root. An empty container name means the root itself.
void Build(QWidget* root, Table table)
{
    QHash<QByteArray, QWidget*> built;
    auto lookUp = [&](const char* name) -> QWidget* {
        if (!*name)
            return root;
        // Controls of this table are preferred over others under the root with the same name.
        if (QWidget* w = built.value(QByteArray(name)))
            return w;
        if (auto* w = root->findChild<QWidget*>(QLatin1String(name)))
            return w;
        qFatal("%s: the table names %s, which is not one of its controls", qPrintable(windowName(root)), name);
    };

    for (const Control& row : table) {
        QWidget* container = lookUp(row.container);
        auto* tabs = qobject_cast<QTabWidget*>(container);
        // A tab page is made without a parent because addTab gives it one, so its hand function
        // sees it still unattached.
        QWidget* w = row.kind.make(tabs ? nullptr : container);
        w->setObjectName(QLatin1String(row.name));
        // Runs before the text and looks, so where both set the same thing the table wins.
        if (row.hand)
            row.hand(root, w);
        if (tabs) {
            // For a page the row's text is the tab's title. Its style and geometry are not used,
            // since the tab widget sizes its pages.
            tabs->addTab(w, text(row.text));
        } else {
            setText(w, text(row.text));
            applyLooks(w, row.style);
            // Must follow setText and applyLooks, as the fitted size depends on the text and font.
            // The row's width and height are ignored.
            if (has(row.style, FitText)) {
                w->move(TwipsToPx(row.left), TwipsToPx(row.top));
                w->adjustSize();
            } else {
                w->setGeometry(TwipsRect(row.left, row.top, row.width, row.height));
            }
        }
        built.insert(QByteArray(row.name), w);
    }

    // Buddies may come later in the table than their labels; a frame's blue
    // is its caption's only.
    for (const Control& row : table) {
        // Only a ProvinceButton or a label may name a buddy: the button gets the text box it
        // writes into, the label the control its shortcut focuses.
        QWidget* w = built.value(QByteArray(row.name));
        if (*row.buddy) {
            if (auto* picker = qobject_cast<ProvinceButton*>(w)) {
                auto* field = qobject_cast<QLineEdit*>(lookUp(row.buddy));
                if (!field)
                    qFatal("%s: %s writes into %s, which is no text box", qPrintable(windowName(root)), row.name,
                           row.buddy);
                picker->setField(field);
            } else if (auto* label = qobject_cast<QLabel*>(w)) {
                label->setBuddy(lookUp(row.buddy));
            } else {
                qFatal("%s: %s has a buddy but is no label", qPrintable(windowName(root)), row.name);
            }
        }
        // Children inherit palette colours from their parent, so the controls directly inside get
        // the window's own text colour back, and anything deeper inherits it from them.
        if (has(row.style, BlueCaption))
            for (const Control& inside : table)
                if (qstrcmp(inside.container, row.name) == 0)
                    setColour(built.value(QByteArray(inside.name)), QPalette::WindowText,
                              root->palette().color(QPalette::WindowText));
    }

    TableRecord* record = recordOf(root);
    // The window owns the record as its child, so it is deleted with the window. Later Build calls
    // add to the same one.
    if (!record)
        record = new TableRecord(root);
    record->tables << table;
}

QList<Table> BuiltTables(const QWidget* root)
{
    const TableRecord* record = recordOf(root);
    return record ? record->tables : QList<Table>();
}

void NotTheWindow(const QWidget* root, const QWidget* control, const char* window)
{
    qFatal("%s: %s belongs to a %s, which this is not", qPrintable(windowName(root)), qPrintable(control->objectName()),
           window);
}

// Searches at any depth, and for any QObject, not just widgets. A subclass of the wanted type
// passes: a QPushButton will do for a QAbstractButton, but not the other way round.
QObject* Find(const QWidget* root, const char* name, const QMetaObject* meta)
{
    QObject* w = root->findChild<QObject*>(QLatin1String(name));
    if (!w)
        qFatal("%s: no control named %s", qPrintable(windowName(root)), name);
    if (!w->metaObject()->inherits(meta))
        qFatal("%s: %s is a %s, not a %s", qPrintable(windowName(root)), name, w->metaObject()->className(),
               meta->className());
    return w;
}

void Member::bind(const QWidget* root) const
{
    // Find either returns an object of the right type or ends the program, so m_assign never gets
    // null.
    m_assign(m_slot, Find(root, m_name, m_meta));
}

void Bind(const QWidget* root, std::initializer_list<Member> members)
{
    for (const Member& m : members)
        m.bind(root);
}

} // namespace ui
