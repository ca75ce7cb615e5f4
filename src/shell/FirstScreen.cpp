/*
 * Registers a callback on the control for one run: rows that arrive early are bound to the grid
 * under a provisional caption, and the result and caption saved at construction allow a way back.
 */
#include "FirstScreen.h"

#include "DataGrid.h"
#include "PagedQueryModel.h"
#include "QueryControl.h"

QString CountingCaption()
{
    return QStringLiteral("查询结果： 正在统计……");
}

QString UnfinishedCaption(qint64 shown)
{
    return QStringLiteral("查询结果： 统计未完成，已列出前") + QString::number(shown) + QStringLiteral(" 条记录");
}

FirstScreen::FirstScreen(QueryControl& control, DataGrid* grid)
    : m_control(control), m_grid(grid), m_before(grid->model()->result()), m_caption(grid->caption())
{
    control.setFirstScreen([this](std::shared_ptr<const QueryResult> rows) {
        m_shown = rows;
        m_grid->bind(std::move(rows));
        m_grid->setCaption(CountingCaption());
        // Drawn now: the run goes on without the event loop until its
        // progress box shows.
        m_grid->repaint();
    });
}

FirstScreen::~FirstScreen()
{
    // The callback captures this, so it must not outlive the object.
    m_control.setFirstScreen({});
}

bool FirstScreen::keptAfterFailure()
{
    // No early rows came, so the grid was never changed.
    if (!m_shown)
        return false;
    if (m_control.cancelled()) {
        m_grid->setCaption(UnfinishedCaption(m_shown->count()));
        return true;
    }
    m_grid->bind(m_before);
    m_grid->setCaption(m_caption);
    return false;
}
