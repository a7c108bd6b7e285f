// What the main window shows a person, word for word, and the class name other
// programs find it by. Texts that name a folder are made where they are shown.
#pragma once

namespace kelvo {

// The window's title (with the version), the tray icon's tooltip, the header
// band and the title of every message box.
inline constexpr wchar_t kAppTitle[] = L"KELVO Import App";
// The window class: the setup and a second start find the running program by it.
inline constexpr wchar_t kMainWindowClass[] = L"TForm6";

// The import page.
inline constexpr wchar_t kCaptionStart[] = L"Dienst starten";
inline constexpr wchar_t kCaptionStop[] = L"Dienst stoppen";
inline constexpr wchar_t kCaptionSettings[] = L"Einstellungen";
inline constexpr wchar_t kCaptionFailedDocuments[] = L"Fehlerhafte Dateien …";

// The settings page.
inline constexpr wchar_t kSettingsTitle[] = L"EINSTELLUNGEN";
inline constexpr wchar_t kWatchFolderLabel[] = L"Überwachungspfad";
inline constexpr wchar_t kCaptionBrowse[] = L"...";
inline constexpr wchar_t kCaptionStartWithWindows[] = L"Anwendung startet automatisch mit Windows";
inline constexpr wchar_t kCaptionAutoStartService[] = L"Dienst startet automatisch bei Start der Anwendung";
inline constexpr wchar_t kCaptionStartInTray[] = L"Beim Starten in den Windows-Tray verschieben";
inline constexpr wchar_t kCaptionOk[] = L"OK";
inline constexpr wchar_t kBrowsePrompt[] = L"Dokumenten Pfad Auswahl";
inline constexpr wchar_t kEmptyPathMessage[] = L"Überwachungspfad darf nicht leer sein!";
inline constexpr wchar_t kNotEmptyFolderMessage[] = L"Bitte wählen Sie ein leeres Verzeichnis aus!";
inline constexpr wchar_t kSiteCheckLabel[] = L"Systemprüfung (Patientennummer für eine Probeabfrage, freiwillig):";
inline constexpr wchar_t kCaptionRunSiteCheck[] = L"Systemprüfung";

// The failed documents page.
inline constexpr wchar_t kFailedTitle[] = L"FEHLERHAFTE DATEIEN";
inline constexpr wchar_t kColumnFile[] = L"Datei";
inline constexpr wchar_t kColumnDate[] = L"Datum";
inline constexpr wchar_t kColumnReason[] = L"Grund";
inline constexpr wchar_t kDetailWorkstation[] = L"Arbeitsplatz: ";
inline constexpr wchar_t kDetailReport[] = L"Meldung: ";
inline constexpr wchar_t kCaptionSendBack[] = L"Erneut importieren";
inline constexpr wchar_t kCaptionOpenFolder[] = L"Ordner öffnen";
inline constexpr wchar_t kCaptionBack[] = L"Zurück";
inline constexpr wchar_t kNothingSelectedMessage[] =
    L"Bitte wählen Sie die Dateien aus, die erneut importiert werden sollen.";

// The tray icon's menu.
inline constexpr wchar_t kMenuShowWindow[] = L"KELVO Import App anzeigen";
inline constexpr wchar_t kMenuQuit[] = L"Beenden";

// Start-up.
inline constexpr wchar_t kLibraryMissingMessage[] =
    L"Die Datei KelvoEdaUtils.dll fehlt. Bitte wenden Sie sich an den technischen Support.";

}  // namespace kelvo
