<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
</context>
<context>
    <name>ActivityDockWidget</name>
    <message>
        <source>Visualize %1</source>
        <translation>%1 visualisieren</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Buffer-Properties</source>
        <translation>Puffer-Eigenschaften</translation>
    </message>
    <message>
        <source>Visualize</source>
        <translation>Visualisieren</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Visualize Raw</source>
        <translation>Rohdaten visualisieren</translation>
    </message>
</context>
<context>
    <name>FilePropertyWidget</name>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Pfad:</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Zeit:</translation>
    </message>
    <message>
        <source>Meas-Start:</source>
        <translation>Messbeginn:</translation>
    </message>
    <message>
        <source>Datasets:</source>
        <translation>Datensätze:</translation>
    </message>
    <message>
        <source>Camera-Streams:</source>
        <translation>Kamera-Streams:</translation>
    </message>
    <message>
        <source>Extensions:</source>
        <translation>Erweiterungen:</translation>
    </message>
    <message>
        <source>Parameters:</source>
        <translation>Parameter:</translation>
    </message>
    <message>
        <source>No channels found.</source>
        <translation>Keine Kanäle gefunden.</translation>
    </message>
    <message numerus="yes">
        <source>Chn1 (%n Frames)</source>
        <translation>
            <numerusform>Chn1 (%n Frame)</numerusform>
            <numerusform>Chn1 (%n Frames)</numerusform>
        </translation>
    </message>
    <message>
        <source>Chn1</source>
        <translation>Chn1</translation>
    </message>
    <message numerus="yes">
        <source>Chn1 - Chn%1 (%n Frames)</source>
        <translation>
            <numerusform>Chn1 - Chn%1 (%n Frame)</numerusform>
            <numerusform>Chn1 - Chn%1 (%n Frames)</numerusform>
        </translation>
    </message>
    <message>
        <source>Chn1 - Chn%1</source>
        <translation>Chn1 - Chn%1</translation>
    </message>
    <message numerus="yes">
        <source>%1 (%n Entries)</source>
        <translation>
            <numerusform>%1 (%n Eintrag)</numerusform>
            <numerusform>%1 (%n Einträge)</numerusform>
        </translation>
    </message>
    <message>
        <source>No camera streams found.</source>
        <translation>Keine Kamera-Streams gefunden.</translation>
    </message>
    <message numerus="yes">
        <source>%1  (%n Frames)</source>
        <translation>
            <numerusform>%1  (%n Frame)</numerusform>
            <numerusform>%1  (%n Frames)</numerusform>
        </translation>
    </message>
    <message>
        <source>Rate (in Frms): %1</source>
        <translation>Rate (in Frms): %1</translation>
    </message>
    <message>
        <source>Rate: %1</source>
        <translation>Rate: %1</translation>
    </message>
    <message numerus="yes">
        <source>Format: %1 x %2 (%n Channels)</source>
        <translation>
            <numerusform>Format: %1 x %2 (%n Kanal)</numerusform>
            <numerusform>Format: %1 x %2 (%n Kanäle)</numerusform>
        </translation>
    </message>
    <message>
        <source>Type: %1</source>
        <translation>Typ: %1</translation>
    </message>
    <message>
        <source>No extensions found.</source>
        <translation>Keine Erweiterungen gefunden.</translation>
    </message>
    <message>
        <source>Bytes/Entry: %1</source>
        <translation>Bytes/Eintrag: %1</translation>
    </message>
    <message>
        <source>Path: %1</source>
        <translation>Pfad: %1</translation>
    </message>
    <message>
        <source>Split by Channel? %1</source>
        <translation>Nach Kanal geteilt? %1</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>no</source>
        <translation>nein</translation>
    </message>
</context>
<context>
    <name>Gui</name>
    <message>
        <source>Camera Options</source>
        <translation>Kamera-Optionen</translation>
    </message>
    <message>
        <source>Server Activity</source>
        <translation>Server-Aktivität</translation>
    </message>
    <message>
        <source>Buffer State</source>
        <translation>Pufferzustand</translation>
    </message>
    <message>
        <source>File Browser</source>
        <translation>Dateibrowser</translation>
    </message>
    <message>
        <source>File Properties</source>
        <translation>Dateieigenschaften</translation>
    </message>
    <message>
        <source>Server Log</source>
        <translation>Server-Protokoll</translation>
    </message>
    <message>
        <source>Connected Devices</source>
        <translation>Verbundene Geräte</translation>
    </message>
    <message>
        <source>Extension Debug Tree</source>
        <translation>Erweiterungs-Debugbaum</translation>
    </message>
    <message>
        <source>Server State</source>
        <translation>Serverzustand</translation>
    </message>
    <message>
        <source>Extensions</source>
        <translation>Erweiterungen</translation>
    </message>
    <message>
        <source>Configure</source>
        <translation>Konfigurieren</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Visualization</source>
        <translation>Visualisierung</translation>
    </message>
    <message>
        <source>Targets/Tracker</source>
        <translation>Ziele/Tracker</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Ansicht</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>%1 is already running...</source>
        <translation>%1 läuft bereits...</translation>
    </message>
    <message>
        <source>%1 not running.</source>
        <translation>%1 läuft nicht.</translation>
    </message>
    <message>
        <source>%1 State: Creation failed.</source>
        <translation>%1 Zustand: Erzeugen fehlgeschlagen.</translation>
    </message>
    <message>
        <source>%1 State: Couldn&apos;t start.</source>
        <translation>%1 Zustand: Start nicht möglich.</translation>
    </message>
    <message>
        <source>%1 State: Usb Session couldn&apos;t be started.</source>
        <translation>%1 Zustand: USB-Sitzung konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>%1 State: Running. Listening on</source>
        <translation>%1 Zustand: Läuft. Wartet auf</translation>
    </message>
    <message>
        <source>%1 State: Stopped.</source>
        <translation>%1 Zustand: Gestoppt.</translation>
    </message>
    <message>
        <source>Visualize %1</source>
        <translation>%1 visualisieren</translation>
    </message>
    <message>
        <source>Visualize %1 of %2</source>
        <translation>%1 von %2 visualisieren</translation>
    </message>
</context>
<context>
    <name>LogDockWidget</name>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
</context>
<context>
    <name>ServerStateBar</name>
    <message>
        <source>Ip-Address: </source>
        <translation>IP-Adresse: </translation>
    </message>
    <message>
        <source>Port: </source>
        <translation>Port: </translation>
    </message>
    <message>
        <source>Max. number of Clients: </source>
        <translation>Max. Anzahl Clients: </translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Auto-Start?</source>
        <translation>Autostart?</translation>
    </message>
    <message>
        <source>Start Server</source>
        <translation>Server starten</translation>
    </message>
    <message>
        <source>Stop Server</source>
        <translation>Server stoppen</translation>
    </message>
    <message>
        <source>Close all Visualizations</source>
        <translation>Alle Visualisierungen schließen</translation>
    </message>
</context>
<context>
    <name>VisualizationWidget</name>
    <message>
        <source>Properties</source>
        <translation>Eigenschaften</translation>
    </message>
    <message>
        <source>Frame-Counter: </source>
        <translation>Frame-Zähler: </translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Zurücksetzen</translation>
    </message>
    <message>
        <source>Step back</source>
        <translation>Schritt zurück</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Abspielen</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Angehalten</translation>
    </message>
    <message>
        <source>Step forward</source>
        <translation>Schritt vor</translation>
    </message>
    <message>
        <source>Speed: </source>
        <translation>Tempo: </translation>
    </message>
    <message>
        <source> Frames/s</source>
        <translation> Frames/s</translation>
    </message>
    <message>
        <source>Step: </source>
        <translation>Schritt: </translation>
    </message>
    <message>
        <source> Frames</source>
        <translation> Frames</translation>
    </message>
    <message>
        <source>Collect Frames for Map-Adjustment</source>
        <translation>Frames für den Kartenabgleich sammeln</translation>
    </message>
    <message>
        <source>Discard Transformation</source>
        <translation>Transformation verwerfen</translation>
    </message>
    <message>
        <source>Apply Transformation</source>
        <translation>Transformation übernehmen</translation>
    </message>
    <message>
        <source>Detach</source>
        <translation>Abdocken</translation>
    </message>
    <message>
        <source>Attach</source>
        <translation>Andocken</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximieren</translation>
    </message>
    <message>
        <source>Camera View of </source>
        <translation>Kameraansicht von </translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation>Kanal %1</translation>
    </message>
</context>
</TS>
