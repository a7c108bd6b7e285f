// Resource and control ids of KELVOimport. The control ids are stable: the UI
// test driver and the soak drivers find the controls of the main window by
// them (GetDlgItem).
#pragma once

// Resources
#define IDI_APPICON 1

// The main window's header band, above both pages
#define IDC_HEADER_BAND 1000

// The import page
#define IDC_START_STOP 1001  // "Dienst starten" / "Dienst stoppen"
#define IDC_STATUS_BAR 1002  // the service state, red or green
#define IDC_ACTIVITY_VIEW 1003
#define IDC_OPEN_SETTINGS 1004  // "Einstellungen"
#define IDC_PENDING_LIST 1005   // the documents waiting, outside the visible area
#define IDC_OPEN_FAILED 1006    // "Fehlerhafte Dateien …"

// The settings page
#define IDC_SETTINGS_TITLE 1100       // "EINSTELLUNGEN"
#define IDC_WATCH_FOLDER_LABEL 1101   // "Überwachungspfad"
#define IDC_WATCH_FOLDER 1102         // the watch folder's field
#define IDC_BROWSE_WATCH_FOLDER 1103  // "...": the folder dialog
#define IDC_START_WITH_WINDOWS 1104
#define IDC_AUTO_START_SERVICE 1105
#define IDC_START_IN_TRAY 1106
#define IDC_SETTINGS_OK 1107         // "OK"
#define IDC_SITE_CHECK_LABEL 1108    // what the patient number field is for
#define IDC_SITE_CHECK_PATIENT 1109  // a patient number for a trial lookup, optional
#define IDC_RUN_SITE_CHECK 1110      // "Systemprüfung"
#define IDC_SITE_CHECK_RESULT 1111   // the check's lines, read-only

// The failed documents page
#define IDC_FAILED_TITLE 1200         // "FEHLERHAFTE DATEIEN"
#define IDC_FAILED_LIST 1201          // the documents in "fehlerhafte Dateien": Datei, Datum, Grund
#define IDC_SEND_BACK 1202            // "Erneut importieren"
#define IDC_OPEN_FAILURE_FOLDER 1203  // "Ordner öffnen"
#define IDC_FAILED_BACK 1204          // "Zurück"
#define IDC_FAILED_DETAIL 1205        // the selected document's reason in full

// The tray icon's menu
#define IDM_SHOW_WINDOW 2001  // "KELVO Import App anzeigen"
#define IDM_QUIT 2002         // "Beenden"

// The service timer, whose every tick runs a pass
#define IDT_SERVICE_TIMER 1
// The look for documents waiting too long, also while the service is stopped
#define IDT_WAITING_CHECK 2
