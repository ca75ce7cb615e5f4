#pragma once
// A long list's first rows on show while its run counts them all.
#include <memory>

#include <QString>

class DataGrid;
class QueryControl;
class QueryResult;

// While a long list is counted under its first rows, and after the operator
// stopped the count: 查询结果： 统计未完成，已列出前256 条记录.
QString CountingCaption();
QString UnfinishedCaption(qint64 shown);

// For the time of one run of the control: the first rows it finds go on
// show in the grid at once. When the run fails, the grid gets back what it
// showed before; when the operator stops it, the first rows stay and the
// caption says the count is not done.
class FirstScreen {
public:
    FirstScreen(QueryControl& control, DataGrid* grid);
    ~FirstScreen();
    FirstScreen(const FirstScreen&) = delete;
    FirstScreen& operator=(const FirstScreen&) = delete;

    // After a run that did not succeed: true when its first rows stay.
    bool keptAfterFailure();

private:
    QueryControl& m_control;
    DataGrid* m_grid;
    std::shared_ptr<const QueryResult> m_before;
    QString m_caption;
    std::shared_ptr<const QueryResult> m_shown;
};
