// The examination's results returned to the hospital after printing: to the hospital information
// system through the bridge, and to the health-check system through its web service.
#pragma once

#include "core/reporthost.h"
#include "patients/hisbridge.h"

#include <QDateTime>
#include <QList>
#include <QString>

class TCallWebServices;

// The values both returns send: of the examination a print was prepared for (the debug entries of the
// main window read the record of the examination in hand at the moment of the call); the two dates
// are set by the return itself.
using ResultReturnValues = HisExamReturn;

// The switches of the two returns; neither runs without the master switch.
struct ResultReturnSwitches {
    bool HisReturn = false;          // [His] B_his_Return
    bool HealthCheckReturn = false;  // [His] B_TiJian_Return
    bool AfterPrintSendData = false; // [PACS] AfterPrint_SendData
};

// The switches as the settings read at start hold them.
ResultReturnSwitches ReturnSwitchesFromSettings();

// "rpt<n>.jpg" for each of the first eight print tiles that holds a picture, joined by ";".
// filled[i] tells whether tile i + 1 holds one; tiles 9 to 16 never count.
QString PrintImageList(const QList<bool>& filled);
// The same for the report pictures an examination folder holds (RPT1.jpg for tile 1 ...): what its
// record save last wrote. Empty for an empty folder text.
QString FolderPrintImageList(const QString& folder);

// Sends the values to Return_to_HisExam, initialising the bridge with config.xml first when it is
// not. A failure is written to the day log ("回传数据出错-his:") and returned with its reason.
ReturnOutcome ReturnResultToHis(HisBridge& bridge, const ResultReturnSwitches& on,
                                const ResultReturnValues& v, const QDateTime& now);
// Sends the values to ReturnExamResultToTiJian of service (logged there when it fails); Failed when
// the service was not created.
ReturnOutcome ReturnResultToHealthCheck(TCallWebServices* service, const ResultReturnSwitches& on,
                                        const ResultReturnValues& v, const QDateTime& now);
