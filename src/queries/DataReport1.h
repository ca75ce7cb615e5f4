/*
 * Practitioner summary whose build adjusts the date line, not the query.
 */
#pragma once
#include "DataReport.h"

class DataReport1 : public DataReport {
public:
    DataReport1();
    bool build(DataEnvironment1& env, const ReportInputs& inputs, QString* error) override;
};
