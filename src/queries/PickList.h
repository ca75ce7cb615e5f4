#pragma once
// A drop-down list with a text box whose chosen position is set only by
// choosing an entry from the list (the drop-down, the arrow keys or the wheel).
// Text typed into the box chooses nothing, also when it equals an entry: Qt's
// own combo box would pick the matching entry on Enter or when the focus
// leaves, so the position is tracked here instead of read from currentIndex().
#include <QComboBox>

class PickList : public QComboBox {
    Q_OBJECT
public:
    explicit PickList(QWidget* parent = nullptr);

    // The position of the entry chosen from the list, -1 when none is.
    int chosenPosition() const { return m_chosen; }
    // Shows a text with no entry chosen ("请选择").
    void showUnchosen(const QString& text);

    void hidePopup() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void onActivated(int index);
    int m_chosen = -1;
    bool m_fromList = false;   // an activation now comes from the list itself
};
