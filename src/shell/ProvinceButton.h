#pragma once
// The small button beside a licence box that opens a grid of the province
// abbreviations a licence begins with. The licence box takes no input method
// (fast typing of letters and digits must never pick a candidate), so this is
// where its Chinese character comes from: choosing one inserts it at the
// box's cursor, usually its start, and gives the box the focus again.
#include <QToolButton>

class QLineEdit;

// The 31 abbreviations, in the order the grid shows them.
QString ProvinceAbbreviations();

class ProvinceButton : public QToolButton {
    Q_OBJECT
public:
    explicit ProvinceButton(QWidget* parent = nullptr);

    void setField(QLineEdit* field);
    QLineEdit* field() const { return m_field; }

    // Opens the grid below the button; the grid closes when a character is
    // chosen, or on Escape or a click elsewhere.
    void showPicker();
    // The open grid (nullptr while closed); its buttons are named by their character.
    QWidget* picker() const { return m_picker; }
    // Inserts the character into the field at its cursor.
    void choose(const QString& abbreviation);

private:
    QLineEdit* m_field = nullptr;
    QWidget* m_picker = nullptr;
};
