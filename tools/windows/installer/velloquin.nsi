; The Windows installer, Velloquin-setup.exe: a per-user installation (no administrator rights) of the
; deployed folder into %LOCALAPPDATA%\Programs\Velloquin, laid out as the folder is, with a Start-menu
; shortcut that carries the application's app id (toast notices are sent under it) and an uninstaller
; registered under the current user's key that removes the files it installed and nothing of the
; user's data (%LOCALAPPDATA%\Velloquin stays).
;
; Run by a user, it is a wizard in the user's language (Polish or English, as Windows' own): the folder it
; installs into, which can be changed (a later installer and every update take the folder of the
; installation there is), the installation's progress, and a last page whose "Start Velloquin" (checked)
; starts the installed application on Finish. Silent runs show none of it.
;
; The arguments the application's updater starts it with:
;   /VERYSILENT        no window at all
;   /SUPPRESSMSGBOXES  no message box; where one would ask, the safe answer is taken (give up)
;   /NORESTART         Windows is never restarted (nothing here ever asks for a restart)
;   /VELLOQUINUPDATE=1 an update of a running installation: wait until Velloquin has ended (the updater
;                      ends it once this installer runs), replace the files, start the new version
; One installer runs at a time: a second one started meanwhile says so and ends with exit code 2.
;
; Exit codes: 0 installed; 1 cancelled by the user; 2 another installer runs; 3 Velloquin still runs
; (it did not end within two minutes of an update's start, or the user did not close it).
;
; Made by build-installer, which passes:
;   APP_DIR       the deployed folder (tools/windows/deploy.py)
;   OUT_FILE      the installer to write
;   FILES_NSH     SetOutPath/File lines for every file of APP_DIR
;   UNFILES_NSH   Delete/RMDir lines removing exactly those files and the folders they made
;   SIZE_KB       the installed size, for the list of installed programs
;   COMPRESSOR    lzma (the default) or zlib

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
!ifndef COMPRESSOR
  !define COMPRESSOR lzma
!endif
SetCompressor /SOLID ${COMPRESSOR}

!include FileFunc.nsh
!include LogicLib.nsh
!include MUI2.nsh

; The version is the one of the executable it installs.
!getdllversion "${APP_DIR}\Velloquin.exe" VQ_VERSION_
!define VERSION "${VQ_VERSION_1}.${VQ_VERSION_2}.${VQ_VERSION_3}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Velloquin"
!define UNINSTALLER "Uninstall Velloquin.exe"
!define SHORTCUT "$SMPROGRAMS\Velloquin.lnk"
; The application's app id (its toast notices and its windows are grouped under it).
!define APP_ID "Velloquin"
; The runner's host window, present while Velloquin runs.
!define WINDOW_CLASS "VELLOQUIN_DESKTOP_WINDOW"

Name "Velloquin"
Caption "$(SetupCaption)"
UninstallCaption "$(UninstallCaption)"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\Velloquin"
; A later installer, an update's among them, installs where the installation there is lies.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
BrandingText "Velloquin ${VERSION}"
ShowUninstDetails nevershow
!ifdef ICON
  !define MUI_ICON "${ICON}"
  !define MUI_UNICON "${ICON}"
!endif

VIProductVersion "${VQ_VERSION_1}.${VQ_VERSION_2}.${VQ_VERSION_3}.${VQ_VERSION_4}"
VIFileVersion "${VQ_VERSION_1}.${VQ_VERSION_2}.${VQ_VERSION_3}.${VQ_VERSION_4}"
VIAddVersionKey "ProductName" "Velloquin"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Velloquin ${VERSION} setup"
VIAddVersionKey "CompanyName" "Velloquin"
VIAddVersionKey "LegalCopyright" "Velloquin"

; The wizard of an interactive run: where it installs, the progress, and the last page that can start
; Velloquin.
!define MUI_ABORTWARNING
!define MUI_DIRECTORYPAGE_TEXT_TOP "$(DirectoryTop)"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "$(FinishTitle)"
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(FinishRun)"
!define MUI_FINISHPAGE_RUN_FUNCTION StartVelloquin
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipFinishInUpdate
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; English first: the language of a Windows in neither language.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Polish"

LangString SetupCaption ${LANG_ENGLISH} "Velloquin ${VERSION} setup"
LangString SetupCaption ${LANG_POLISH} "Instalacja Velloquin ${VERSION}"
LangString UninstallCaption ${LANG_ENGLISH} "Uninstall Velloquin"
LangString UninstallCaption ${LANG_POLISH} "Odinstalowanie Velloquin"
LangString DirectoryTop ${LANG_ENGLISH} "Velloquin is installed for you alone, without administrator rights, into the folder below. To install it elsewhere, choose Browse. Choose Install to begin."
LangString DirectoryTop ${LANG_POLISH} "Velloquin zostanie zainstalowany tylko dla Ciebie, bez uprawnień administratora, w folderze poniżej. Aby zainstalować go gdzie indziej, wybierz Przeglądaj. Wybierz Zainstaluj, aby rozpocząć."
LangString FinishTitle ${LANG_ENGLISH} "Velloquin is installed"
LangString FinishTitle ${LANG_POLISH} "Velloquin jest zainstalowany"
LangString FinishText ${LANG_ENGLISH} "Velloquin was installed into $INSTDIR. You find it in the Start menu."
LangString FinishText ${LANG_POLISH} "Velloquin został zainstalowany w folderze $INSTDIR. Znajdziesz go w menu Start."
LangString FinishRun ${LANG_ENGLISH} "Start Velloquin"
LangString FinishRun ${LANG_POLISH} "Uruchom Velloquin"
LangString AnotherSetup ${LANG_ENGLISH} "Another Velloquin setup is running. Wait until it has finished."
LangString AnotherSetup ${LANG_POLISH} "Trwa już inna instalacja Velloquin. Poczekaj, aż się zakończy."
LangString CloseToInstall ${LANG_ENGLISH} "Velloquin is running. Close it, then choose Retry."
LangString CloseToInstall ${LANG_POLISH} "Velloquin jest uruchomiony. Zamknij go, a potem wybierz Ponów."
LangString CloseToUninstall ${LANG_ENGLISH} "Velloquin is running. Close it, then uninstall it again."
LangString CloseToUninstall ${LANG_POLISH} "Velloquin jest uruchomiony. Zamknij go, a potem odinstaluj go ponownie."

Var Update
Var NoBoxes
Var UninstallForUpdate

; Shows a message unless message boxes are suppressed; in a silent run nothing is shown either way.
!macro Tell TEXT
  ${If} $NoBoxes != 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "${TEXT}" /SD IDOK
  ${EndIf}
!macroend

; Sets $R7 to 1 while a Velloquin runs from this folder or anywhere else for this user (its window is
; there, or its executable is still open), else 0.
!macro VelloquinRunsCheck UN
Function ${UN}VelloquinRuns
  StrCpy $R7 0
  FindWindow $R6 "${WINDOW_CLASS}" "Velloquin"
  ${If} $R6 != 0
    StrCpy $R7 1
    Return
  ${EndIf}
  ${If} ${FileExists} "$INSTDIR\Velloquin.exe"
    ClearErrors
    FileOpen $R6 "$INSTDIR\Velloquin.exe" a
    ${If} ${Errors}
      StrCpy $R7 1
    ${Else}
      FileClose $R6
    ${EndIf}
  ${EndIf}
FunctionEnd
!macroend
!insertmacro VelloquinRunsCheck ""
!insertmacro VelloquinRunsCheck "un."

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/VERYSILENT" $R1
  ${IfNot} ${Errors}
    SetSilent silent
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/SUPPRESSMSGBOXES" $R1
  ${IfNot} ${Errors}
    StrCpy $NoBoxes 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/VELLOQUINUPDATE=" $R1
  ${IfNot} ${Errors}
  ${AndIf} $R1 == "1"
    StrCpy $Update 1
  ${EndIf}
  ; One installer at a time. The mutex is owned until this process ends.
  System::Call 'kernel32::CreateMutexW(p 0, i 1, w "Local\VelloquinSetup") p .R2 ?e'
  Pop $R3
  ${If} $R3 = 183
    !insertmacro Tell "$(AnotherSetup)"
    SetErrorLevel 2
    Quit
  ${EndIf}
FunctionEnd

; Waits for Velloquin to end: in an update, up to two minutes (the updater ends it right after starting
; this installer); otherwise the user is asked to close it. Ends the installer with exit code 3 when it
; still runs.
Function WaitForVelloquin
  StrCpy $R8 0
  ${Do}
    Call VelloquinRuns
    ${If} $R7 == 0
      Return
    ${EndIf}
    ${If} $Update == 1
      IntOp $R8 $R8 + 1
      ${If} $R8 > 480
        ${Break}
      ${EndIf}
      Sleep 250
    ${ElseIf} $NoBoxes == 1
    ${OrIf} ${Silent}
      ${Break}
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(CloseToInstall)" IDRETRY +2
      ${Break}
    ${EndIf}
  ${Loop}
  SetErrorLevel 3
  Quit
FunctionEnd

; Gives the shortcut in $0 the application's app id (System.AppUserModel.ID in its property store).
Function SetShortcutAppId
  System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .r1) i .r9'
  ${If} $9 != 0
    DetailPrint "The shortcut's app id could not be set (shell link: $9)"
    Return
  ${EndIf}
  ; IUnknown::QueryInterface for IPersistFile, then IPersistFile::Load(path, STGM_READWRITE).
  System::Call '$1->0(g "{0000010b-0000-0000-C000-000000000046}", *p .r2) i .r9'
  ${If} $9 = 0
    System::Call '$2->5(w r0, i 2) i .r9'
    ; IPropertyStore: SetValue(PKEY_AppUserModel_ID, a VT_LPWSTR value), Commit; then IPersistFile::Save.
    System::Call '$1->0(g "{886D8EEB-8CF2-4446-8D02-CDBA1DBDCF99}", *p .r3) i .r9'
    ${If} $9 = 0
      System::Call '*(g "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", i 5) p .r4'
      System::Call '*(&w64 "${APP_ID}") p .r5'
      System::Call '*(&i2 31, &i2 0, &i2 0, &i2 0, p r5, p 0) p .r6'
      System::Call '$3->6(p r4, p r6) i .r9'
      ${If} $9 = 0
        System::Call '$3->7() i .r9'
      ${EndIf}
      ${If} $9 = 0
        System::Call '$2->6(w r0, i 1) i .r9'
      ${EndIf}
      ${If} $9 != 0
        DetailPrint "The shortcut's app id could not be set ($9)"
      ${EndIf}
      System::Free $4
      System::Free $5
      System::Free $6
      System::Call '$3->2()'
    ${EndIf}
    System::Call '$2->2()'
  ${EndIf}
  System::Call '$1->2()'
FunctionEnd

Section "Velloquin"
  Call WaitForVelloquin
  ; The files of the version installed before go first (its uninstaller lists them), so that nothing of
  ; it stays behind; its registration and shortcut stay for the new version to rewrite.
  ${If} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    ExecWait '"$INSTDIR\${UNINSTALLER}" /S /VELLOQUINUPDATE=1 _?=$INSTDIR'
  ${EndIf}
  SetOverwrite on
  !include "${FILES_NSH}"
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "${SHORTCUT}" "$INSTDIR\Velloquin.exe" "" "$INSTDIR\Velloquin.exe" 0
  StrCpy $0 "${SHORTCUT}"
  Call SetShortcutAppId

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Velloquin"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Velloquin"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Velloquin.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}

  ${If} $Update == 1
    ; The new version, started as the user would: from its folder, with nothing handed over.
    SetOutPath "$INSTDIR"
    Exec '"$INSTDIR\Velloquin.exe"'
  ${EndIf}
SectionEnd

; The last page's "Start Velloquin": the installed application, started as its shortcut starts it.
Function StartVelloquin
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\Velloquin.exe"'
FunctionEnd

; An update starts the new version itself (the section's end); its last page has nothing to offer.
Function SkipFinishInUpdate
  ${If} $Update == 1
    Abort
  ${EndIf}
FunctionEnd

Function un.onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/VELLOQUINUPDATE=" $R1
  ${IfNot} ${Errors}
  ${AndIf} $R1 == "1"
    StrCpy $UninstallForUpdate 1
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.VelloquinRuns
  ${If} $R7 == 1
    MessageBox MB_OK|MB_ICONEXCLAMATION "$(CloseToUninstall)" /SD IDOK
    SetErrorLevel 3
    Quit
  ${EndIf}
  !include "${UNFILES_NSH}"
  ${If} $UninstallForUpdate == 1
    Return
  ${EndIf}
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "${SHORTCUT}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; What the application registered for this copy of it: its URL scheme and its start at sign-in
  ; (written as the application writes them; a registration of another copy stays).
  ReadRegStr $0 HKCU "Software\Classes\velloquin\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\Velloquin.exe" "%1"'
    DeleteRegKey HKCU "Software\Classes\velloquin"
  ${EndIf}
  ReadRegStr $0 HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Velloquin"
  ${If} $0 == '"$INSTDIR\Velloquin.exe" --background'
    DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "Velloquin"
  ${EndIf}
SectionEnd
