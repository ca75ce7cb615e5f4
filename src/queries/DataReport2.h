/*
 * Declares a DataReport with its own layout and its own build step.
 */
#pragma once
#include "DataReport.h"

class DataReport2 : public DataReport {
public:
    DataReport2();
    bool build(DataEnvironment1& env, const ReportInputs& inputs, QString* error) override;
};
