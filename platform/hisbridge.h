/* The hospital bridge: a shared library that links the workstation to the hospital information
 * system. The workstation loads it at run time from its own folder and calls the five functions
 * below, all from its user-interface thread.
 *
 * Texts:
 *   - wide texts are zero-terminated UTF-16 (char16_t);
 *   - 8-bit texts are zero-terminated UTF-8; an empty text is passed as a null pointer.
 * Dates are OLE dates: days since 1899-12-30 00:00 local time, the fraction being the time of day.
 * Every function returns 0 on success and a non-zero code of the library's own on failure, except
 * ReadYBCard.
 *
 * Answers to GetMzinfo arrive asynchronously: the library writes the patient into HisPatient.ini in
 * the program folder (the folder of config.xml; UTF-8 INI with the sections [his] and [sqd]), and
 * only then posts WM_HIS_PATIENT_READY to the patient window given to HisInit.
 */
#ifndef SCOPEDESK_HISBRIDGE_H
#define SCOPEDESK_HISBRIDGE_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Posted to the patient window once an answer is in HisPatient.ini; the parameters carry nothing. */
#define WM_HIS_PATIENT_READY 1125 /* WM_USER + 101 */

/* A window of the workstation as the library sees it. postMessage may be called from any thread,
 * returns at once and queues the message for the window; the window itself may be gone by then, in
 * which case the message is dropped. The structure stays valid from HisInit until HisFree returns;
 * the library must not post after HisFree has returned. */
typedef struct HisWindow HisWindow;
typedef void (*HisPostMessageProc)(HisWindow* window, uint32_t message, intptr_t wParam, intptr_t lParam);
struct HisWindow {
    HisPostMessageProc postMessage;
    void* host; /* the workstation's own data; the library leaves it alone */
};

/* Once per run, before any query: configPath is the wide path of config.xml in the program folder. */
typedef int (*HisInitProc)(const char16_t* configPath, HisWindow* appWindow, HisWindow* patientWindow);
/* Once at the end of the run. */
typedef int (*HisFreeProc)(void);
/* Starts a query and returns at once. query is a class letter ("M", "Z", "T", "C") followed by the
 * patient's number, or the number alone. */
typedef int (*GetMzinfoProc)(const char16_t* query);
/* Reads the medical-insurance card: the number to query, or null when there is none. The text belongs
 * to the library and stays valid until the next call into it. */
typedef const char16_t* (*ReadYBCardProc)(void);
/* Returns an examination's results to the hospital. */
typedef int (*Return_to_HisExamProc)(const char* risPatientId, const char* hisPid, const char* archiveNo,
                                     const char* hisItemId, const char* reportDoctor, const char* examDoctor,
                                     const char* findings, const char* diagnosis, const char* serverFolder,
                                     const char* pictureList, const char* scopeModel, double reportTime,
                                     double examTime);

int HisInit(const char16_t* configPath, HisWindow* appWindow, HisWindow* patientWindow);
int HisFree(void);
int GetMzinfo(const char16_t* query);
const char16_t* ReadYBCard(void);
int Return_to_HisExam(const char* risPatientId, const char* hisPid, const char* archiveNo,
                      const char* hisItemId, const char* reportDoctor, const char* examDoctor,
                      const char* findings, const char* diagnosis, const char* serverFolder,
                      const char* pictureList, const char* scopeModel, double reportTime, double examTime);

#ifdef __cplusplus
}
#endif

#endif
