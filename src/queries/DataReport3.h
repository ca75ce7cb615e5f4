/*
 * Declares the report of payments that ran out before a cut-off.
 */
#pragma once
#include "DataReport.h"

class DataReport3 : public DataReport {
public:
    DataReport3();
    bool build(DataEnvironment1& env, const ReportInputs& inputs, QString* error) override;
};
