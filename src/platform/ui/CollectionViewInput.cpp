// The keyboard and the desktop's clicks in lists and grids: the current row
// and its ring, moving it, type to find, and what a click or double click
// means.
#include "CollectionView.h"

#include "Application.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyleHints>

namespace platform {

// A click taps under the Tap behavior or on the phone whatever the desktop says; only under
// Desktop does the platform's single-click activation hint decide.
bool CollectionView::clickTaps() const
{
    if (m_clickBehavior == ClickBehavior::Tap || Application::isPhone())
        return true;
    return QGuiApplication::styleHints()->singleClickActivation();
}

// A click not made with a real mouse (`mouse` false) always taps. With a mouse under Desktop
// behavior and double-click activation, the click only selects and leaves the tap to
// doubleClickRow. The row becomes current first either way, so the ring follows the click.
void CollectionView::clickRow(const IndexPath &path, bool mouse)
{
    if (!validRow(path))
        return;
    m_current = path;
    showCurrentRing();
    // In editing mode a click toggles the row, as a tap does.
    if (!mouse || clickTaps() || multiSelecting()) {
        tapRow(path);
        return;
    }
    selectRow(path);
}

void CollectionView::doubleClickRow(const IndexPath &path)
{
    // Acts only where clickRow stopped at selecting; when a click taps, or in multiple selection,
    // the first click of the pair already tapped, and a second tap would repeat or undo it.
    if (!validRow(path) || clickTaps() || multiSelecting())
        return;
    m_current = path;
    showCurrentRing();
    tapRow(path);
}

void CollectionView::setCurrentRow(const IndexPath &path)
{
    if (!validRow(path))
        return;
    m_current = path;
    scrollToRow(path);
    showCurrentRing();
}

// Every live cell is told whether it is the current one, so a cell handed to another row drops a
// stale ring; without the focus every ring is cleared.
void CollectionView::showCurrentRing()
{
    const bool focused = hasFocus();
    for (auto it = m_live.cbegin(); it != m_live.cend(); ++it)
        it.value()->setCurrent(focused && it.key() == Key(m_current.section, m_current.row));
}

void CollectionView::focusInEvent(QFocusEvent *event)
{
    QScrollArea::focusInEvent(event);
    // The focus arriving shows where the keyboard is: the selected row, else
    // the first.
    if (!validRow(m_current)) {
        const QList<IndexPath> selected = selectedIndexPaths();
        // rowForKey(Key_Home) is the first row over all sections; with no rows it returns the
        // still invalid current row, hence the check below.
        const IndexPath first = selected.isEmpty() ? rowForKey(Qt::Key_Home) : selected.first();
        if (validRow(first))
            m_current = first;
    }
    showCurrentRing();
}

void CollectionView::focusOutEvent(QFocusEvent *event)
{
    QScrollArea::focusOutEvent(event);
    showCurrentRing();
}

IndexPath CollectionView::rowForKey(int key) const
{
    // Rows are counted through the sections as one sequence.
    QList<int> starts;
    int total = 0;
    for (const Section &section : m_sections) {
        starts << total;
        total += section.rows;
    }
    // No rows in any section: nothing to move to, the current row stays.
    if (total == 0)
        return m_current;
    const auto toPath = [&](int flat) {
        // A move past either end stops at the first or last row instead of wrapping.
        flat = qBound(0, flat, total - 1);
        // Searching from the last section down skips empty ones. Example: rows 3, 0, 5 give starts
        // 0, 3, 3 and total 8; flat 4 meets section 2 first (4 >= 3, 5 rows) and becomes {2, 1}.
        for (int s = int(starts.size()) - 1; s >= 0; --s)
            if (flat >= starts.at(s) && m_sections.at(s).rows > 0)
                return IndexPath{s, flat - starts.at(s)};
        return IndexPath{0, 0};
    };
    const bool have = validRow(m_current);
    // `at` is the current row's place in the flat sequence; without a current row every movement
    // key below goes to the first row.
    const int at = have ? starts.at(m_current.section) + m_current.row : -1;
    const int line = qMax(1, itemsPerLine());
    const QRect first = rectForRow(toPath(have ? at : 0));
    // A page is the rows that fit the viewport less one, at least one, times the items per line.
    // Example: a 500 high viewport and 48 high rows give 500 / 48 = 10, less 1 = 9, and in a 3
    // column grid 27 items.
    const int page = qMax(1, viewport()->height() / qMax(1, first.height()) - 1) * line;
    switch (key) {
    case Qt::Key_Home: return toPath(0);
    case Qt::Key_End: return toPath(total - 1);
    case Qt::Key_Down: return toPath(have ? at + line : 0);
    case Qt::Key_Up: return toPath(have ? at - line : 0);
    // In a single column Left and Right leave the current row where it is.
    case Qt::Key_Right: return line > 1 ? toPath(have ? at + 1 : 0) : m_current;
    case Qt::Key_Left: return line > 1 ? toPath(have ? at - 1 : 0) : m_current;
    case Qt::Key_PageDown: return toPath(have ? at + page : 0);
    case Qt::Key_PageUp: return toPath(have ? at - page : 0);
    default: return m_current;
    }
}

QString CollectionView::titleOf(const IndexPath &path)
{
    // The data source's name wins; a cell's title is used only while the row has a live cell, so
    // rows out of sight with no source name never match.
    QString title = m_source ? m_source->titleForRow(this, path) : QString();
    if (title.isEmpty())
        if (Cell *cell = cellForRow(path))
            title = cell->title();
    return title;
}

void CollectionView::typeToFind(const QString &text)
{
    // Letters typed in quick succession make one name; a pause starts anew.
    const quint64 now = quint64(QDateTime::currentMSecsSinceEpoch());
    // m_typedAt starts at 0, so the first letter ever typed always starts a new name.
    if (now - m_typedAt > quint64(QApplication::keyboardInputInterval()))
        m_typed.clear();
    m_typedAt = now;
    m_typed += text;
    // Each letter searches again from the first row, and the earliest row whose name starts with
    // everything typed so far becomes current; no match leaves the current row as it was.
    for (int s = 0; s < m_sections.size(); ++s)
        for (int r = 0; r < m_sections.at(s).rows; ++r)
            if (titleOf({s, r}).startsWith(m_typed, Qt::CaseInsensitive)) {
                setCurrentRow({s, r});
                return;
            }
}

void CollectionView::keyPressEvent(QKeyEvent *event)
{
    // The keypad modifier is masked so keypad arrows and Enter count as unmodified keys.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Modified movement keys are left to the scroll area at the end.
        if (mods != Qt::NoModifier)
            break;
        setCurrentRow(rowForKey(key));
        event->accept();
        return;
    case Qt::Key_Space:
        // A space inside a name being typed belongs to the name.
        if (!m_typed.isEmpty() &&
            quint64(QDateTime::currentMSecsSinceEpoch()) - m_typedAt <= quint64(QApplication::keyboardInputInterval()))
            break;
        [[fallthrough]];
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (mods != Qt::NoModifier || !validRow(m_current))
            break;
        tapRow(m_current);
        event->accept();
        return;
    case Qt::Key_Menu:
    case Qt::Key_F10:
        // Menu must come alone and F10 exactly with Shift; any other combination falls through.
        if (mods != (key == Qt::Key_Menu ? Qt::KeyboardModifiers() : Qt::KeyboardModifiers(Qt::ShiftModifier)) ||
            !validRow(m_current))
            break;
        longPressRow(m_current);
        event->accept();
        return;
    default: break;
    }
    const QString text = event->text();
    // Shift is allowed for capitals; a space does not start a name, and Escape, Backspace, Tab and
    // Delete are kept out even when they carry text.
    if ((mods & ~Qt::ShiftModifier) == Qt::NoModifier && !text.isEmpty() && text.at(0).isPrint() &&
        !(text.at(0).isSpace() && m_typed.isEmpty()) && key != Qt::Key_Escape && key != Qt::Key_Backspace &&
        key != Qt::Key_Tab && key != Qt::Key_Delete) {
        typeToFind(text);
        event->accept();
        return;
    }
    // Keys not taken above go to the scroll area, which may scroll with them.
    QScrollArea::keyPressEvent(event);
}

} // namespace platform
