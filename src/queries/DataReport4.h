/*
 * Declares the report of one licence's payments and their total.
 */
#pragma once
#include "DataReport.h"

class DataReport4 : public DataReport {
public:
    DataReport4();
    bool build(DataEnvironment1& env, const ReportInputs& inputs, QString* error) override;
};
