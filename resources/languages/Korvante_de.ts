<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Uses: </source>
        <translation>Verwendet: </translation>
    </message>
    <message>
        <source>Version: </source>
        <translation>Version: </translation>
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
    <name>BufferStateDockWidget</name>
    <message>
        <source>no</source>
        <translation>nein</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>ja</translation>
    </message>
    <message>
        <source>Idle</source>
        <translation>Untätig</translation>
    </message>
    <message>
        <source>Buffer-Size:</source>
        <translation>Puffergröße:</translation>
    </message>
    <message>
        <source>Data-Available:</source>
        <translation>Daten verfügbar:</translation>
    </message>
    <message>
        <source>Activity:</source>
        <translation>Aktivität:</translation>
    </message>
    <message>
        <source>Buffer is full. Frame Loss is possible.</source>
        <translation>Puffer ist voll. Frame-Verlust möglich.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Warning:</source>
        <translation>Warnung:</translation>
    </message>
    <message>
        <source>Active (unlimited)</source>
        <translation>Aktiv (unbegrenzt)</translation>
    </message>
    <message numerus="yes">
        <source>Active (%n packets)</source>
        <translation>
            <numerusform>Aktiv (%n Paket)</numerusform>
            <numerusform>Aktiv (%n Pakete)</numerusform>
        </translation>
    </message>
    <message>
        <source>Frame Error(s) detected!</source>
        <translation>Frame-Fehler erkannt!</translation>
    </message>
</context>
<context>
    <name>DevicesDockWidget</name>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Connected Devices</source>
        <translation>Verbundene Geräte</translation>
    </message>
    <message>
        <source>Speed: low (1.5 MBit/s)</source>
        <translation>Geschwindigkeit: niedrig (1,5 MBit/s)</translation>
    </message>
    <message>
        <source>Speed: full (12 MBit/s)</source>
        <translation>Geschwindigkeit: voll (12 MBit/s)</translation>
    </message>
    <message>
        <source>Speed: high (480 MBit/s)</source>
        <translation>Geschwindigkeit: hoch (480 MBit/s)</translation>
    </message>
    <message>
        <source>Speed: super (5 GBit/s)</source>
        <translation>Geschwindigkeit: super (5 GBit/s)</translation>
    </message>
    <message>
        <source>Speed: unknown</source>
        <translation>Geschwindigkeit: unbekannt</translation>
    </message>
    <message>
        <source>USB Cypress Version</source>
        <translation>USB-Cypress-Version</translation>
    </message>
    <message>
        <source>FPGA Version</source>
        <translation>FPGA-Version</translation>
    </message>
    <message>
        <source>32 bit data mode? yes</source>
        <translation>32-Bit-Datenmodus? ja</translation>
    </message>
    <message>
        <source>32 bit data mode? no</source>
        <translation>32-Bit-Datenmodus? nein</translation>
    </message>
    <message>
        <source>USB Cypress firmware update required</source>
        <translation>USB-Cypress-Firmware-Update erforderlich</translation>
    </message>
    <message>
        <source>Device not recognized as SuperSpeed device!</source>
        <translation>Gerät nicht als SuperSpeed-Gerät erkannt!</translation>
    </message>
    <message>
        <source>USB Access denied!</source>
        <translation>USB-Zugriff verweigert!</translation>
    </message>
    <message>
        <source>Update firmware</source>
        <translation>Firmware aktualisieren</translation>
    </message>
</context>
<context>
    <name>ExtensionDialog</name>
    <message>
        <source>Configure Extension</source>
        <translation>Erweiterung konfigurieren</translation>
    </message>
    <message>
        <source>Find library</source>
        <translation>Bibliothek suchen</translation>
    </message>
    <message>
        <source>Extension: </source>
        <translation>Erweiterung: </translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Selection: </source>
        <translation>Auswahl: </translation>
    </message>
    <message>
        <source>Parameters (a;b;...): </source>
        <translation>Parameter (a;b;...): </translation>
    </message>
    <message>
        <source>Library (.so or .dll) required.</source>
        <translation>Eine Bibliothek (.so oder .dll) ist erforderlich.</translation>
    </message>
    <message>
        <source>File does not exist.</source>
        <translation>Die Datei existiert nicht.</translation>
    </message>
    <message>
        <source>At most 100 parameters are allowed.</source>
        <translation>Höchstens 100 Parameter sind erlaubt.</translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation>Parameter</translation>
    </message>
</context>
<context>
    <name>FlashDialog</name>
    <message>
        <source>Find hw.flash-File</source>
        <translation>hw.flash-Datei suchen</translation>
    </message>
    <message>
        <source>Find sw.flash-File</source>
        <translation>sw.flash-Datei suchen</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Flash Device</source>
        <translation>Gerät flashen</translation>
    </message>
    <message>
        <source>No valid files selected.</source>
        <translation>Keine gültigen Dateien ausgewählt.</translation>
    </message>
    <message>
        <source>Flashing device failed.</source>
        <translation>Das Flashen des Geräts ist fehlgeschlagen.</translation>
    </message>
</context>
<context>
    <name>Gui</name>
    <message>
        <source>File %1 couldn't be opened.</source>
        <translation>Datei %1 konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>File %1 couldn't be opened: %2</source>
        <translation>Datei %1 konnte nicht geöffnet werden: %2</translation>
    </message>
    <message>
        <source>bytes</source>
        <translation>Byte</translation>
    </message>
    <message>
        <source>it holds %1.</source>
        <translation>sie enthält %1.</translation>
    </message>
    <message>
        <source>it is not an HDF5 file.</source>
        <translation>sie ist keine HDF5-Datei.</translation>
    </message>
    <message>
        <source>it ends at %1 where its superblock says %2.</source>
        <translation>sie endet bei %1, wo ihr Superblock %2 angibt.</translation>
    </message>
    <message>
        <source>it holds an attribute value larger than a recording may: %1.</source>
        <translation>sie enthält einen Attributwert, der größer ist, als eine Aufnahme haben darf: %1.</translation>
    </message>
    <message>
        <source>it holds more attribute values than a recording may: %1.</source>
        <translation>sie enthält mehr Attributwerte, als eine Aufnahme haben darf: %1.</translation>
    </message>
    <message>
        <source>it holds an attribute value larger than a recording may: %1 (the attribute &quot;%2&quot;).</source>
        <translation>sie enthält einen Attributwert, der größer ist, als eine Aufnahme haben darf: %1 (das Attribut „%2“).</translation>
    </message>
    <message>
        <source>it holds an attribute whose name and datatype take more than a recording&apos;s may: %1 (the attribute &quot;%2&quot;).</source>
        <translation>sie enthält ein Attribut, dessen Name und Datentyp mehr Platz brauchen, als eine Aufnahme haben darf: %1 (das Attribut „%2“).</translation>
    </message>
    <message>
        <source>it holds an attribute whose name and datatype take more than a recording&apos;s may: %1.</source>
        <translation>sie enthält ein Attribut, dessen Name und Datentyp mehr Platz brauchen, als eine Aufnahme haben darf: %1.</translation>
    </message>
    <message>
        <source>its attribute names and datatypes take more than a recording&apos;s may: %1.</source>
        <translation>ihre Attributnamen und Datentypen brauchen mehr Platz, als eine Aufnahme haben darf: %1.</translation>
    </message>
    <message>
        <source>it holds more links in one group than a recording may: %1.</source>
        <translation>sie enthält mehr Verweise in einer Gruppe, als eine Aufnahme haben darf: %1.</translation>
    </message>
    <message>
        <source>it holds more attributes on one object than a recording may: %1.</source>
        <translation>sie enthält mehr Attribute an einem Objekt, als eine Aufnahme haben darf: %1.</translation>
    </message>
    <message>
        <source>it holds more objects than a recording may: %1.</source>
        <translation>sie enthält mehr Objekte, als eine Aufnahme haben darf: %1.</translation>
    </message>
    <message>
        <source>its structures take more room than a recording's may: %1.</source>
        <translation>ihre Strukturen brauchen mehr Platz, als die einer Aufnahme dürfen: %1.</translation>
    </message>
    <message>
        <source>the HDF5 library failed on it.</source>
        <translation>die HDF5-Bibliothek ist an ihr gescheitert.</translation>
    </message>
    <message>
        <source>the HDF5 library took more than %1 s of processor time on it.</source>
        <translation>die HDF5-Bibliothek brauchte für sie mehr als %1 s Rechenzeit.</translation>
    </message>
    <message>
        <source>its check took longer than %1 s; it is checked again at its next open.</source>
        <translation>ihre Prüfung dauerte länger als %1 s; sie wird beim nächsten Öffnen erneut geprüft.</translation>
    </message>
    <message>
        <source>its check was interrupted; it is checked again at its next open.</source>
        <translation>ihre Prüfung wurde unterbrochen; sie wird beim nächsten Öffnen erneut geprüft.</translation>
    </message>
    <message>
        <source>it could not be checked: korvante-hdfcheck did not start.</source>
        <translation>sie konnte nicht geprüft werden: korvante-hdfcheck ist nicht gestartet.</translation>
    </message>
    <message>
        <source>this program ran short of memory or file descriptors for it; try again later.</source>
        <translation>dem Programm fehlten Speicher oder Dateideskriptoren für sie; bitte später erneut versuchen.</translation>
    </message>
    <message>
        <source>the work on it ended in an error this program does not expect; try again.</source>
        <translation>die Arbeit an ihr endete mit einem Fehler, den das Programm nicht erwartet; bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>the recordings open now take all of the %1 MiB kept for checked recordings; try again once one of them is closed.</source>
        <translation>die jetzt geöffneten Aufnahmen belegen die ganzen %1 MiB für geprüfte Aufnahmen; bitte erneut versuchen, sobald eine davon geschlossen ist.</translation>
    </message>
    <message>
        <source>it changed while it was checked; try again.</source>
        <translation>sie hat sich während ihrer Prüfung geändert; bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>the HDF5 library could not read it.</source>
        <translation>die HDF5-Bibliothek konnte sie nicht lesen.</translation>
    </message>
    <message>
        <source>its data lives outside the file.</source>
        <translation>ihre Daten liegen außerhalb der Datei.</translation>
    </message>
    <message>
        <source>Manage Properties</source>
        <translation>Eigenschaften verwalten</translation>
    </message>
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
        <source>English</source>
        <comment>the name of this file&apos;s language, in itself</comment>
        <translation>Deutsch</translation>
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
        <source>Using DataPort-Range:</source>
        <translation>Datenport-Bereich:</translation>
    </message>
    <message>
        <source>Visualize %1</source>
        <translation>%1 visualisieren</translation>
    </message>
    <message>
        <source>Visualize %1 of %2</source>
        <translation>%1 von %2 visualisieren</translation>
    </message>
    <message>
        <source>Korvante could not be started.</source>
        <translation>Korvante konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Usb Session could not be started.</source>
        <translation>Die USB-Sitzung konnte nicht gestartet werden.</translation>
    </message>
    <message>
        <source>Visualization failed.</source>
        <translation>Die Visualisierung ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Visualization failed: File not valid.</source>
        <translation>Die Visualisierung ist fehlgeschlagen: Die Datei ist ungültig.</translation>
    </message>
    <message>
        <source>Visualization failed: %1</source>
        <translation>Die Visualisierung ist fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Visualization failed: Extension Parameters not found.</source>
        <translation>Die Visualisierung ist fehlgeschlagen: Die Extension-Parameter wurden nicht gefunden.</translation>
    </message>
    <message>
        <source>a read of it failed (%1).</source>
        <translation>ein Lesen aus ihr ist fehlgeschlagen (%1).</translation>
    </message>
    <message>
        <source>Progress of updating the firmware of %1</source>
        <translation>Fortschritt der Firmware-Aktualisierung von %1</translation>
    </message>
    <message>
        <source>Creating file %1</source>
        <translation>Datei %1 wird erstellt</translation>
    </message>
    <message>
        <source>%1 was successfully updated.</source>
        <translation>%1 wurde erfolgreich aktualisiert.</translation>
    </message>
    <message>
        <source>Updating %1 failed.</source>
        <translation>Die Aktualisierung von %1 ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>HDF-File %1 was successfully updated.</source>
        <translation>HDF-Datei %1 wurde erfolgreich aktualisiert.</translation>
    </message>
    <message>
        <source>Updating HDF-file %1 failed.</source>
        <translation>Die Aktualisierung der HDF-Datei %1 ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Updating HDF-file %1 failed: %2</source>
        <translation>Die Aktualisierung der HDF-Datei %1 ist fehlgeschlagen: %2</translation>
    </message>
    <message>
        <source>It took %1min %2s.</source>
        <translation>Es dauerte %1 min %2 s.</translation>
    </message>
    <message>
        <source>Opening of device failed.</source>
        <translation>Das Öffnen des Geräts ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Parsing SRec-File failed.</source>
        <translation>Das Lesen der SRec-Datei ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Setting programming mode failed.</source>
        <translation>Das Setzen des Programmiermodus ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Erasing flash failed.</source>
        <translation>Das Löschen des Flash-Speichers ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Programming flash failed.</source>
        <translation>Das Programmieren des Flash-Speichers ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>a part of it couldn&apos;t be read; the Server Log says which.</source>
        <translation>ein Teil von ihr konnte nicht gelesen werden; das Server-Protokoll sagt, welcher.</translation>
    </message>
    <message>
        <source>the new recording did not take all of it.</source>
        <translation>die neue Aufnahme hat nicht alles von ihr aufgenommen.</translation>
    </message>
    <message>
        <source>a part of it ended before the frames it names; the Server Log says which.</source>
        <translation>ein Teil von ihr endete vor den Frames, die sie nennt; das Server-Protokoll sagt, welcher.</translation>
    </message>
    <message>
        <source>another program holds a lock on it.</source>
        <translation>ein anderes Programm hält eine Sperre auf sie.</translation>
    </message>
    <message>
        <source>%1 is a link of user %2, reached through %3, a folder users other than the server&apos;s may change; from such a folder on, the server follows only links of its own user or root.</source>
        <translation>%1 ist ein Link des Benutzers %2, erreicht über %3, einen Ordner, den andere Benutzer als der des Servers ändern dürfen; ab einem solchen Ordner folgt der Server nur Links seines eigenen Benutzers oder von root.</translation>
    </message>
    <message>
        <source>it holds an object header block larger than a recording&apos;s may: %1.</source>
        <translation>sie enthält einen Block eines Objektkopfs, der größer ist, als eine Aufnahme haben darf: %1.</translation>
    </message>
    <message>
        <source>%1 is text of variable length; a recording holds it as an array of 1-byte integers, one per character.</source>
        <translation>%1 ist Text variabler Länge; eine Aufnahme hält ihn als Array von 1-Byte-Ganzzahlen, eine je Zeichen.</translation>
    </message>
    <message>
        <source>%1 is of another type; a recording holds it as an array of 1-byte integers, one per character.</source>
        <translation>%1 ist von einem anderen Typ; eine Aufnahme hält ihn als Array von 1-Byte-Ganzzahlen, eine je Zeichen.</translation>
    </message>
    <message>
        <source>%1 is fixed-length text; a recording holds it as an array of 1-byte integers, one per character.</source>
        <translation>%1 ist Text fester Länge; eine Aufnahme hält ihn als Array von 1-Byte-Ganzzahlen, eine je Zeichen.</translation>
    </message>
    <message>
        <source>%1 holds &quot;%2&quot;; a recording holds the version text &quot;%3&quot;.</source>
        <translation>%1 enthält &quot;%2&quot;; eine Aufnahme hält den Versionstext &quot;%3&quot;.</translation>
    </message>
    <message>
        <source>it holds no %1, and its channels are rows; a recording holds the version text &quot;%2&quot;.</source>
        <translation>sie enthält kein %1, und ihre Kanäle sind Zeilen; eine Aufnahme hält den Versionstext &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>it holds no %1; a recording holds it as an array of one int32 of at least 1.</source>
        <translation>sie enthält kein %1; eine Aufnahme hält es als Array aus einem int32 von mindestens 1.</translation>
    </message>
    <message>
        <source>%1 is not an array of one int32; a recording holds it as an array of one int32 of at least 1.</source>
        <translation>%1 ist kein Array aus einem int32; eine Aufnahme hält es als Array aus einem int32 von mindestens 1.</translation>
    </message>
    <message>
        <source>%1 holds %2; a recording holds it as an array of one int32 of at least 1.</source>
        <translation>%1 enthält %2; eine Aufnahme hält es als Array aus einem int32 von mindestens 1.</translation>
    </message>
    <message>
        <source>its N, NrChn and Mult give frames of more than 4 GiB; a recording&apos;s frames take at most 4 GiB.</source>
        <translation>ihre N, NrChn und Mult ergeben Frames von mehr als 4 GiB; die Frames einer Aufnahme belegen höchstens 4 GiB.</translation>
    </message>
    <message>
        <source>%1 holds %2, more than the samples of its result; a recording splits a result into rows of at least one sample.</source>
        <translation>%1 enthält %2, mehr als die Abtastwerte seines Ergebnisses; eine Aufnahme teilt ein Ergebnis in Zeilen von mindestens einem Abtastwert.</translation>
    </message>
    <message>
        <source>%1 holds %2; a recording holds its channels as int16.</source>
        <translation>%1 enthält %2; eine Aufnahme hält ihre Kanäle als int16.</translation>
    </message>
    <message>
        <source>%1 holds %2; a recording holds its stored results as int16.</source>
        <translation>%1 enthält %2; eine Aufnahme hält ihre gespeicherten Ergebnisse als int16.</translation>
    </message>
    <message>
        <source>%1 holds %2; a recording holds its timestamps as uint64.</source>
        <translation>%1 enthält %2; eine Aufnahme hält ihre Zeitstempel als uint64.</translation>
    </message>
    <message>
        <source>%1 holds %2; a recording holds its channels as plain int16, without flag bits set.</source>
        <translation>%1 enthält %2; eine Aufnahme hält ihre Kanäle als einfaches int16, ohne gesetzte Flag-Bits.</translation>
    </message>
    <message>
        <source>%1 holds %2; a recording holds its stored results as plain int16, without flag bits set.</source>
        <translation>%1 enthält %2; eine Aufnahme hält ihre gespeicherten Ergebnisse als einfaches int16, ohne gesetzte Flag-Bits.</translation>
    </message>
    <message>
        <source>%1 holds %2; a recording holds its timestamps as plain uint64, without flag bits set.</source>
        <translation>%1 enthält %2; eine Aufnahme hält ihre Zeitstempel als einfaches uint64, ohne gesetzte Flag-Bits.</translation>
    </message>
    <message>
        <source>it holds no %1; a recording holds a dataset for each of its NrChn channels.</source>
        <translation>sie enthält kein %1; eine Aufnahme hält einen Datensatz für jeden ihrer NrChn Kanäle.</translation>
    </message>
    <message>
        <source>%1 does not hold rows of %2 values, as a recording holds it there.</source>
        <translation>%1 enthält keine Zeilen aus %2 Werten, wie eine Aufnahme sie dort hält.</translation>
    </message>
    <message>
        <source>%1 holds other rows than Chn1; a recording&apos;s channels hold the same rows.</source>
        <translation>%1 enthält andere Zeilen als Chn1; die Kanäle einer Aufnahme enthalten dieselben Zeilen.</translation>
    </message>
    <message>
        <source>%1 holds fewer rows than one frame of %2 chirps; a recording holds whole frames.</source>
        <translation>%1 enthält weniger Zeilen als ein Frame aus %2 Chirps; eine Aufnahme hält ganze Frames.</translation>
    </message>
    <message>
        <source>%1 holds fewer rows than the first dataset of its result; a recording holds the same rows in each.</source>
        <translation>%1 enthält weniger Zeilen als der erste Datensatz seines Ergebnisses; eine Aufnahme hält in jedem dieselben Zeilen.</translation>
    </message>
    <message>
        <source>%1 does not store its first rows; a recording stores the rows it declares.</source>
        <translation>%1 speichert seine ersten Zeilen nicht; eine Aufnahme speichert die Zeilen, die sie angibt.</translation>
    </message>
    <message>
        <source>%1 is not stored in chunks.</source>
        <translation>%1 ist nicht in Chunks gespeichert.</translation>
    </message>
    <message>
        <source>%1 is not stored in chunks of whole rows.</source>
        <translation>%1 ist nicht in Chunks ganzer Zeilen gespeichert.</translation>
    </message>
    <message>
        <source>%1 is stored in chunks of more than 4 frames and 1 MiB.</source>
        <translation>%1 ist in Chunks von mehr als 4 Frames und 1 MiB gespeichert.</translation>
    </message>
    <message>
        <source>it is not a regular file.</source>
        <translation>sie ist keine gewöhnliche Datei.</translation>
    </message>
    <message>
        <source>%1 has a datatype that is of version 4, which HDF5 1.12 and newer write with libver=&apos;latest&apos; and the HDF5 library of this program cannot read.</source>
        <translation>%1 hat einen Datentyp der Version 4, den HDF5 1.12 und neuer mit libver='latest' schreiben und den die HDF5-Bibliothek dieses Programms nicht lesen kann.</translation>
    </message>
    <message>
        <source>its data needs the HDF5 filter %1, which this build does not have.</source>
        <translation>ihre Daten brauchen den HDF5-Filter %1, den dieser Build nicht hat.</translation>
    </message>
    <message>
        <source>its dataset %1 holds %2.</source>
        <translation>ihr Datensatz %1 enthält %2.</translation>
    </message>
    <message>
        <source>its dataset %1 has a header that no writer of recordings writes.</source>
        <translation>ihr Datensatz %1 hat einen Header, den kein Schreiber von Aufnahmen schreibt.</translation>
    </message>
    <message>
        <source>its dataset %1 is not a table of timestamps.</source>
        <translation>ihr Datensatz %1 ist keine Tabelle von Zeitstempeln.</translation>
    </message>
    <message>
        <source>its attributes %1_Rows, _Cols, _Channels and _Type give no image a recording holds.</source>
        <translation>ihre Attribute %1_Rows, _Cols, _Channels und _Type ergeben kein Bild, das eine Aufnahme enthält.</translation>
    </message>
    <message>
        <source>its dataset %1 does not hold images of its attributes&apos; size.</source>
        <translation>ihr Datensatz %1 enthält keine Bilder der Größe, die ihre Attribute angeben.</translation>
    </message>
    <message>
        <source>its dataset %1 holds %2; a recording holds its images as uint%3.</source>
        <translation>ihr Datensatz %1 enthält %2; eine Aufnahme hält ihre Bilder als uint%3.</translation>
    </message>
    <message>
        <source>its dataset %1 holds %2; a recording holds its images as plain uint%3, without flag bits set.</source>
        <translation>ihr Datensatz %1 enthält %2; eine Aufnahme hält ihre Bilder als einfaches uint%3, ohne gesetzte Flag-Bits.</translation>
    </message>
    <message>
        <source>its time table %1 is missing.</source>
        <translation>ihre Zeittabelle %1 fehlt.</translation>
    </message>
    <message>
        <source>its time table %1 is not one timestamp an image.</source>
        <translation>ihre Zeittabelle %1 enthält nicht einen Zeitstempel je Bild.</translation>
    </message>
    <message>
        <source>File %1 holds no stored results.</source>
        <translation>Datei %1 enthält keine gespeicherten Ergebnisse.</translation>
    </message>
    <message>
        <source>File %1 holds no stored %2 results.</source>
        <translation>Datei %1 enthält keine gespeicherten Ergebnisse von %2.</translation>
    </message>
    <message>
        <source>File %1 holds no raw data.</source>
        <translation>Datei %1 enthält keine Rohdaten.</translation>
    </message>
    <message>
        <source>File %1 is still being written.</source>
        <translation>Datei %1 wird noch geschrieben.</translation>
    </message>
    <message>
        <source>File %1 is being edited.</source>
        <translation>Datei %1 wird gerade bearbeitet.</translation>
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
    <name>OptrisAddDialog</name>
    <message>
        <source>Serialnumber: </source>
        <translation>Seriennummer: </translation>
    </message>
    <message>
        <source>Config-File: </source>
        <translation>Konfigurationsdatei: </translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Durchsuchen</translation>
    </message>
    <message>
        <source>Add Optris Camera</source>
        <translation>Optris-Kamera hinzufügen</translation>
    </message>
    <message>
        <source>Find config-file</source>
        <translation>Konfigurationsdatei suchen</translation>
    </message>
</context>
<context>
    <name>OptrisChangeDialog</name>
    <message>
        <source>Change Settings of %1</source>
        <translation>Einstellungen von %1 ändern</translation>
    </message>
</context>
<context>
    <name>OptrisColourRows</name>
    <message>
        <source>Coloring Palette:</source>
        <translation>Farbpalette:</translation>
    </message>
    <message>
        <source>Palette Scaling Method:</source>
        <translation>Skalierung der Palette:</translation>
    </message>
    <message>
        <source>Emissivity</source>
        <translation>Emissionsgrad</translation>
    </message>
    <message>
        <source>Transmissivity</source>
        <translation>Transmissionsgrad</translation>
    </message>
    <message>
        <source>Store Raw Data?</source>
        <translation>Rohdaten speichern?</translation>
    </message>
    <message>
        <source>AlarmRed</source>
        <translation>Alarm Rot</translation>
    </message>
    <message>
        <source>AlarmBlue</source>
        <translation>Alarm Blau</translation>
    </message>
    <message>
        <source>AlarmBlueHi</source>
        <translation>Alarm Blau Hi</translation>
    </message>
    <message>
        <source>AlarmGreen</source>
        <translation>Alarm Grün</translation>
    </message>
    <message>
        <source>GrayBW</source>
        <translation>Grau SW</translation>
    </message>
    <message>
        <source>GrayWB</source>
        <translation>Grau WS</translation>
    </message>
    <message>
        <source>Iron</source>
        <translation>Eisen</translation>
    </message>
    <message>
        <source>IronHi</source>
        <translation>Eisen Hi</translation>
    </message>
    <message>
        <source>Medical</source>
        <translation>Medizinisch</translation>
    </message>
    <message>
        <source>Rainbow</source>
        <translation>Regenbogen</translation>
    </message>
    <message>
        <source>RainbowHi</source>
        <translation>Regenbogen Hi</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manuell</translation>
    </message>
    <message>
        <source>MinMax</source>
        <translation>Min/Max</translation>
    </message>
    <message>
        <source>Sigma1</source>
        <translation>Sigma 1</translation>
    </message>
    <message>
        <source>Sigma3</source>
        <translation>Sigma 3</translation>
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
    <name>VideoDockWidget</name>
    <message>
        <source>Camera Options</source>
        <translation>Kamera-Optionen</translation>
    </message>
    <message>
        <source>Hdf-Name</source>
        <translation>Hdf-Name</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>Rate</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Format</source>
        <translation>Format</translation>
    </message>
    <message>
        <source>The Hdf-Name may not contain &quot;/&quot; or control characters.</source>
        <translation>Der Hdf-Name darf weder &quot;/&quot; noch Steuerzeichen enthalten.</translation>
    </message>
    <message>
        <source>Width and Height must be whole numbers from 1 to %1.</source>
        <translation>Breite und Höhe müssen ganze Zahlen von 1 bis %1 sein.</translation>
    </message>
    <message>
        <source>Change Settings</source>
        <translation>Einstellungen ändern</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Confirm removal</source>
        <translation>Entfernen bestätigen</translation>
    </message>
    <message>
        <source>Do you really want to remove %1?</source>
        <translation>Wollen Sie %1 wirklich entfernen?</translation>
    </message>
    <message>
        <source>Visualize Video</source>
        <translation>Video visualisieren</translation>
    </message>
    <message>
        <source>Log Video</source>
        <translation>Video protokollieren</translation>
    </message>
    <message>
        <source>Add Video to Hdf-File</source>
        <translation>Video zur Hdf-Datei hinzufügen</translation>
    </message>
    <message>
        <source>Add Video to DataPort</source>
        <translation>Video zum Datenport hinzufügen</translation>
    </message>
    <message>
        <source>Selected Cameras:</source>
        <translation>Ausgewählte Kameras:</translation>
    </message>
    <message>
        <source>Remove selected camera</source>
        <translation>Ausgewählte Kamera entfernen</translation>
    </message>
    <message>
        <source>Available Cameras:</source>
        <translation>Verfügbare Kameras:</translation>
    </message>
    <message>
        <source>Rate:</source>
        <translation>Rate:</translation>
    </message>
    <message>
        <source>Hdf-Name:</source>
        <translation>Hdf-Name:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Höhe:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Breite:</translation>
    </message>
    <message>
        <source>Add selected camera</source>
        <translation>Ausgewählte Kamera hinzufügen</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Aktualisieren</translation>
    </message>
    <message>
        <source>Add Optris camera</source>
        <translation>Optris-Kamera hinzufügen</translation>
    </message>
</context>
<context>
    <name>FileBrowserDockWidget</name>
    <message>
        <source>File Browser</source>
        <translation>Dateibrowser</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Pfad:</translation>
    </message>
    <message>
        <source>Add Timestamp to Filename</source>
        <translation>Zeitstempel an Dateinamen anhängen</translation>
    </message>
    <message>
        <source>Log DataPort to File</source>
        <translation>Datenport in Datei protokollieren</translation>
    </message>
    <message>
        <source>Log-Filename</source>
        <translation>Log-Dateiname</translation>
    </message>
    <message>
        <source>%1 cannot be the recording folder.</source>
        <translation>%1 kann nicht der Aufnahmeordner sein.</translation>
    </message>
    <message>
        <source>The log file name must be a plain file name, without &quot;/&quot;, &quot;\&quot; or control characters.</source>
        <translation>Der Log-Dateiname muss ein einfacher Dateiname sein, ohne &quot;/&quot;, &quot;\&quot; oder Steuerzeichen.</translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation>Der Ordner %1 existiert nicht.</translation>
    </message>
    <message>
        <source>Create Directory</source>
        <translation>Ordner erstellen</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Update File Version</source>
        <translation>Dateiversion aktualisieren</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Show Properties</source>
        <translation>Eigenschaften anzeigen</translation>
    </message>
    <message>
        <source>Manage Properties</source>
        <translation>Eigenschaften verwalten</translation>
    </message>
    <message>
        <source>All</source>
        <translation>Alle</translation>
    </message>
    <message>
        <source>Visualize</source>
        <translation>Visualisieren</translation>
    </message>
    <message>
        <source>%1 is in use and cannot be changed now.</source>
        <translation>%1 wird gerade verwendet und kann jetzt nicht geändert werden.</translation>
    </message>
    <message>
        <source>%1 cannot be changed now: %2</source>
        <translation>%1 kann jetzt nicht geändert werden: %2</translation>
    </message>
    <message>
        <source>Rename File</source>
        <translation>Datei umbenennen</translation>
    </message>
    <message>
        <source>Rename Directory</source>
        <translation>Ordner umbenennen</translation>
    </message>
    <message>
        <source>New name: </source>
        <translation>Neuer Name: </translation>
    </message>
    <message>
        <source>%1 is not a plain name in this folder.</source>
        <translation>%1 ist kein einfacher Name in diesem Ordner.</translation>
    </message>
    <message>
        <source>File already exists.</source>
        <translation>Datei existiert bereits.</translation>
    </message>
    <message>
        <source>Directory already exists.</source>
        <translation>Ordner existiert bereits.</translation>
    </message>
    <message>
        <source>Renaming failed.</source>
        <translation>Umbenennen fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Delete File</source>
        <translation>Datei löschen</translation>
    </message>
    <message>
        <source>Do you really want to delete %1?</source>
        <translation>Wollen Sie %1 wirklich löschen?</translation>
    </message>
    <message>
        <source>Delete failed.</source>
        <translation>Löschen fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>A plot window shows %1: its properties can be changed once it is closed.</source>
        <translation>Ein Plotfenster zeigt %1: ihre Eigenschaften können geändert werden, sobald es geschlossen ist.</translation>
    </message>
    <message>
        <source>A plot window shows %1 already.</source>
        <translation>Ein Plotfenster zeigt %1 bereits.</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 kann nicht gelesen werden: %2</translation>
    </message>
    <message>
        <source>%1 cannot be converted: %2</source>
        <translation>%1 kann nicht konvertiert werden: %2</translation>
    </message>
    <message>
        <source>%1 is in use and cannot be changed now: it is being written.</source>
        <translation>%1 wird gerade verwendet und kann jetzt nicht geändert werden: sie wird gerade geschrieben.</translation>
    </message>
    <message>
        <source>%1 is in use and cannot be changed now: a client&apos;s replay holds it.</source>
        <translation>%1 wird gerade verwendet und kann jetzt nicht geändert werden: die Wiedergabe eines Clients hält sie.</translation>
    </message>
    <message>
        <source>%1 is in use and cannot be changed now: a plot window shows it.</source>
        <translation>%1 wird gerade verwendet und kann jetzt nicht geändert werden: ein Plotfenster zeigt sie.</translation>
    </message>
    <message>
        <source>%1 is in use and cannot be changed now: a client&apos;s replay holds it, and a plot window shows it.</source>
        <translation>%1 wird gerade verwendet und kann jetzt nicht geändert werden: die Wiedergabe eines Clients hält sie, und ein Plotfenster zeigt sie.</translation>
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
        <translation>Rate (in Frames): %1</translation>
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
    <message>
        <source>File-Info:</source>
        <translation>Datei-Info:</translation>
    </message>
    <message>
        <source>Buffer-Info:</source>
        <translation>Puffer-Info:</translation>
    </message>
    <message numerus="yes">
        <source>%1 (%n values)</source>
        <translation>
            <numerusform>%1 (%n Wert)</numerusform>
            <numerusform>%1 (%n Werte)</numerusform>
        </translation>
    </message>
    <message>
        <source>(a value this program cannot show)</source>
        <translation>(ein Wert, den dieses Programm nicht zeigen kann)</translation>
    </message>
</context>
<context>
    <name>HdfCompParameterDialog</name>
    <message>
        <source>Manage Computation Parameters</source>
        <translation>Berechnungsparameter verwalten</translation>
    </message>
    <message>
        <source>Save replaces such a value only where you change its line.</source>
        <translation>Speichern ersetzt einen solchen Wert nur, wo Sie seine Zeile ändern.</translation>
    </message>
    <message>
        <source>Saving the parameters failed.</source>
        <translation>Speichern der Parameter fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Saving the parameters failed: %1</source>
        <translation>Speichern der Parameter fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Still to be written: %1</source>
        <translation>Noch zu schreiben: %1</translation>
    </message>
    <message>
        <source>Saving the parameters …</source>
        <translation>Die Parameter werden gespeichert …</translation>
    </message>
</context>
<context>
    <name>HdfParameterNotes</name>
    <message>
        <source>%1 is a scalar, not the 1-element array a recording holds</source>
        <translation>%1 ist ein Skalar, nicht das Array aus einem Element, das eine Aufnahme enthält</translation>
    </message>
    <message>
        <source>%1 is a scalar, not the array a recording holds</source>
        <translation>%1 ist ein Skalar, nicht das Array, das eine Aufnahme enthält</translation>
    </message>
    <message>
        <source>%1 (stored: %2)</source>
        <translation>%1 (gespeichert: %2)</translation>
    </message>
    <message>
        <source>%1 is %2, where a recording holds %3</source>
        <translation>%1 ist %2, wo eine Aufnahme %3 enthält</translation>
    </message>
    <message>
        <source>%1 holds 64-bit integers that look like whole numbers (%2); a recording takes them as the bits of doubles, %2 as %3.</source>
        <translation>%1 enthält 64-Bit-Ganzzahlen, die wie ganze Zahlen aussehen (%2); eine Aufnahme nimmt sie als die Bits von Doubles, %2 als %3.</translation>
    </message>
    <message>
        <source>an array of %1 dimensions</source>
        <translation>ein Array mit %1 Dimensionen</translation>
    </message>
    <message>
        <source>without a value</source>
        <translation>ohne Wert</translation>
    </message>
    <message>
        <source>a 32-bit integer</source>
        <translation>eine 32-Bit-Ganzzahl</translation>
    </message>
    <message>
        <source>an array of 32-bit integers</source>
        <translation>ein Array von 32-Bit-Ganzzahlen</translation>
    </message>
    <message>
        <source>a 64-bit integer</source>
        <translation>eine 64-Bit-Ganzzahl</translation>
    </message>
    <message>
        <source>an array of 64-bit integers</source>
        <translation>ein Array von 64-Bit-Ganzzahlen</translation>
    </message>
    <message>
        <source>an unsigned 64-bit integer</source>
        <translation>eine vorzeichenlose 64-Bit-Ganzzahl</translation>
    </message>
    <message>
        <source>an array of unsigned 64-bit integers</source>
        <translation>ein Array vorzeichenloser 64-Bit-Ganzzahlen</translation>
    </message>
    <message>
        <source>a double</source>
        <translation>ein Double</translation>
    </message>
    <message>
        <source>an array of doubles</source>
        <translation>ein Array von Doubles</translation>
    </message>
    <message>
        <source>a text</source>
        <translation>ein Text</translation>
    </message>
    <message>
        <source>of a type a recording does not hold</source>
        <translation>von einem Typ, den eine Aufnahme nicht enthält</translation>
    </message>
    <message>
        <source>one 32-bit integer</source>
        <translation>eine 32-Bit-Ganzzahl</translation>
    </message>
    <message>
        <source>one double</source>
        <translation>einen Double</translation>
    </message>
    <message>
        <source>doubles as the bits of 64-bit integers</source>
        <translation>Doubles als die Bits von 64-Bit-Ganzzahlen</translation>
    </message>
    <message>
        <source>%1; the default %2 is used.</source>
        <translation>%1; der Vorgabewert %2 wird verwendet.</translation>
    </message>
    <message>
        <source>%1; it counts as absent.</source>
        <translation>%1; er gilt als nicht vorhanden.</translation>
    </message>
    <message>
        <source>a whole number of type %1</source>
        <translation>eine ganze Zahl vom Typ %1</translation>
    </message>
    <message>
        <source>an array of whole numbers of type %1</source>
        <translation>ein Array ganzer Zahlen vom Typ %1</translation>
    </message>
    <message>
        <source>%1 breaks its level&apos;s rule (%2)</source>
        <translation>%1 verletzt die Regel seiner Stufe (%2)</translation>
    </message>
    <message>
        <source>%1; every replay of its level refuses it.</source>
        <translation>%1; jede Wiedergabe seiner Stufe lehnt ihn ab.</translation>
    </message>
</context>
<context>
    <name>HdfParameterDialog</name>
    <message>
        <source>Parameter:</source>
        <translation>Parameter:</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>Type:</source>
        <translation>Typ:</translation>
    </message>
    <message>
        <source>Value (delimiter is &apos;;&apos;):</source>
        <translation>Wert (Trennzeichen ist &apos;;&apos;):</translation>
    </message>
    <message>
        <source>Manage File Attributes</source>
        <translation>Dateiattribute verwalten</translation>
    </message>
    <message>
        <source>Writing the attributes failed.</source>
        <translation>Schreiben der Attribute fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Writing the attributes failed: %1</source>
        <translation>Schreiben der Attribute fehlgeschlagen: %1</translation>
    </message>
    <message>
        <source>Still to be written: %1</source>
        <translation>Noch zu schreiben: %1</translation>
    </message>
    <message>
        <source>Please select a valid type</source>
        <translation>Bitte einen gültigen Typ wählen</translation>
    </message>
    <message>
        <source>Please enter a name.</source>
        <translation>Bitte einen Namen eingeben.</translation>
    </message>
    <message>
        <source>Parameter already exists. Please enter a new name.</source>
        <translation>Parameter existiert bereits. Bitte einen neuen Namen eingeben.</translation>
    </message>
    <message>
        <source>Parameter successfully updated.</source>
        <translation>Parameter erfolgreich aktualisiert.</translation>
    </message>
    <message>
        <source>Parameter successfully created.</source>
        <translation>Parameter erfolgreich erstellt.</translation>
    </message>
    <message>
        <source>Add New Parameter</source>
        <translation>Neuen Parameter hinzufügen</translation>
    </message>
    <message>
        <source>(a value this program cannot show)</source>
        <translation>(ein Wert, den dieses Programm nicht zeigen kann)</translation>
    </message>
    <message>
        <source>Writing the attributes …</source>
        <translation>Die Attribute werden geschrieben …</translation>
    </message>
</context>
<context>
    <name>TypedValue</name>
    <message>
        <source>any text</source>
        <translation>beliebigen Text</translation>
    </message>
    <message>
        <source>values separated by &quot;;&quot;, each %1</source>
        <translation>durch „;“ getrennte Werte, jeder %1</translation>
    </message>
    <message>
        <source>%1: every replay would refuse it.</source>
        <translation>%1: jede Wiedergabe würde diesen Wert ablehnen.</translation>
    </message>
    <message>
        <source>%1: every replay would take its default %2 instead.</source>
        <translation>%1: jede Wiedergabe würde stattdessen den Vorgabewert %2 nehmen.</translation>
    </message>
</context>
<context>
    <name>HdfPropertyWriter</name>
    <message>
        <source>Recording is open and cannot be changed.</source>
        <translation>Die Aufnahme ist geöffnet und kann nicht geändert werden.</translation>
    </message>
    <message>
        <source>Recording is open and cannot be changed: a client&apos;s replay holds it.</source>
        <translation>Die Aufnahme ist geöffnet und kann nicht geändert werden: die Wiedergabe eines Clients hält sie.</translation>
    </message>
    <message>
        <source>Recording is open and cannot be changed: a plot window shows it.</source>
        <translation>Die Aufnahme ist geöffnet und kann nicht geändert werden: ein Plotfenster zeigt sie.</translation>
    </message>
    <message>
        <source>Recording is open and cannot be changed: a client&apos;s replay holds it, and a plot window shows it.</source>
        <translation>Die Aufnahme ist geöffnet und kann nicht geändert werden: die Wiedergabe eines Clients hält sie, und ein Plotfenster zeigt sie.</translation>
    </message>
    <message>
        <source>Recording is open and cannot be changed: it is being written.</source>
        <translation>Die Aufnahme ist geöffnet und kann nicht geändert werden: sie wird gerade geschrieben.</translation>
    </message>
    <message>
        <source>File couldn&apos;t be opened.</source>
        <translation>Die Datei konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>The parameters couldn&apos;t be written.</source>
        <translation>Die Parameter konnten nicht geschrieben werden.</translation>
    </message>
    <message>
        <source>Recording cannot be changed: another program holds a lock on it.</source>
        <translation>Die Aufnahme kann nicht geändert werden: ein anderes Programm hält eine Sperre auf sie.</translation>
    </message>
    <message>
        <source>File couldn&apos;t be opened: %1</source>
        <translation>Die Datei konnte nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <source>The parameters couldn&apos;t be written: %1</source>
        <translation>Die Parameter konnten nicht geschrieben werden: %1</translation>
    </message>
    <message>
        <source>The edited recording couldn&apos;t be checked: %1</source>
        <translation>Die geänderte Aufnahme konnte nicht geprüft werden: %1</translation>
    </message>
    <message>
        <source>The recording would be one the server refuses: %1</source>
        <translation>Die Aufnahme wäre eine, die der Server ablehnt: %1</translation>
    </message>
    <message>
        <source>%1 is in the way.</source>
        <translation>%1 steht im Weg.</translation>
    </message>
    <message>
        <source>no journal can be kept beside it.</source>
        <translation>neben ihr kann kein Journal angelegt werden.</translation>
    </message>
    <message>
        <source>The recording would hold an attribute value larger than its header can take: %1 bytes.</source>
        <translation>Die Aufnahme enthielte einen größeren Attributwert, als ihr Header aufnehmen kann: %1 Byte.</translation>
    </message>
    <message>
        <source>The edit needs the recording&apos;s records of free space, which this program does not check (HDF5&apos;s newest format keeps them for many attributes): values can be changed in place, but attributes cannot be added, removed or resized.</source>
        <translation>Die Änderung braucht die Freispeicherverwaltung der Aufnahme, die dieses Programm nicht prüft (das neueste HDF5-Format führt sie bei vielen Attributen): Werte lassen sich an Ort und Stelle ändern, Attribute aber nicht hinzufügen, entfernen oder in der Größe ändern.</translation>
    </message>
    <message>
        <source>Recording cannot be changed: its file system cannot lock files.</source>
        <translation>Die Aufnahme kann nicht geändert werden: ihr Dateisystem kann keine Dateien sperren.</translation>
    </message>
    <message>
        <source>the recording changed while it was edited; try again.</source>
        <translation>die Aufnahme wurde geändert, während sie bearbeitet wurde; bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>the recording has more than one name (a hard link), and only a recording of one name is edited.</source>
        <translation>die Aufnahme hat mehr als einen Namen (einen harten Link), und nur eine Aufnahme mit einem Namen wird bearbeitet.</translation>
    </message>
    <message>
        <source>the save does not hold the recording&apos;s lock.</source>
        <translation>das Speichern hält die Sperre der Aufnahme nicht.</translation>
    </message>
    <message>
        <source>its folder could not be found.</source>
        <translation>ihr Ordner wurde nicht gefunden.</translation>
    </message>
    <message>
        <source>it was moved or removed while it was opened; try again.</source>
        <translation>sie wurde verschoben oder entfernt, während sie geöffnet wurde; bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>%1 is in the way: it is not a regular file.</source>
        <translation>%1 steht im Weg: es ist keine gewöhnliche Datei.</translation>
    </message>
    <message>
        <source>%1 is in the way: it has a second name outside its folder; once that name is removed, the next open settles it.</source>
        <translation>%1 steht im Weg: es hat einen zweiten Namen außerhalb seines Ordners; sobald dieser Name entfernt ist, bereinigt das nächste Öffnen es.</translation>
    </message>
    <message>
        <source>%1 is in the way: it has a second name, %2; once that name is removed, the next open settles it.</source>
        <translation>%1 steht im Weg: es hat einen zweiten Namen, %2; sobald dieser Name entfernt ist, bereinigt das nächste Öffnen es.</translation>
    </message>
    <message>
        <source>%1 is in the way: it belongs to user %2, not to the recording&apos;s owner; only an open of the recording by that user settles it, or that user removes it.</source>
        <translation>%1 steht im Weg: es gehört dem Benutzer %2, nicht dem Besitzer der Aufnahme; nur ein Öffnen der Aufnahme durch diesen Benutzer bereinigt es, oder dieser Benutzer entfernt es.</translation>
    </message>
    <message>
        <source>%1 is in the way: it belongs to user %2, not to the recording&apos;s owner, and in this sticky folder only that user may remove it.</source>
        <translation>%1 steht im Weg: es gehört dem Benutzer %2, nicht dem Besitzer der Aufnahme, und in diesem Ordner mit Sticky-Bit darf nur dieser Benutzer es entfernen.</translation>
    </message>
    <message>
        <source>%1 is in the way: users other than its owner may read or write it.</source>
        <translation>%1 steht im Weg: andere Benutzer als sein Besitzer dürfen es lesen oder schreiben.</translation>
    </message>
    <message>
        <source>%1 could not be read: %2.</source>
        <translation>%1 konnte nicht gelesen werden: %2.</translation>
    </message>
    <message>
        <source>%1 could not be looked at: %2.</source>
        <translation>%1 ließ sich nicht abfragen: %2.</translation>
    </message>
    <message>
        <source>%1 is a journal of another version (%2), which this program does not undo.</source>
        <translation>%1 ist ein Journal einer anderen Version (%2), das dieses Programm nicht rückgängig macht.</translation>
    </message>
    <message>
        <source>%1 is damaged: its header does not fit its body.</source>
        <translation>%1 ist beschädigt: sein Kopf passt nicht zu seinem Inhalt.</translation>
    </message>
    <message>
        <source>%1 is damaged: its checksum does not hold.</source>
        <translation>%1 ist beschädigt: seine Prüfsumme stimmt nicht.</translation>
    </message>
    <message>
        <source>%1 is damaged: it does not hold what a journal holds.</source>
        <translation>%1 ist beschädigt: es enthält nicht, was ein Journal enthält.</translation>
    </message>
    <message>
        <source>it could not be read to judge %1: %2.</source>
        <translation>sie konnte nicht gelesen werden, um %1 zu beurteilen: %2.</translation>
    </message>
    <message>
        <source>it could not be opened to undo %1: %2.</source>
        <translation>sie konnte nicht geöffnet werden, um %1 rückgängig zu machen: %2.</translation>
    </message>
    <message>
        <source>%1 cannot be undone: the recording&apos;s file system cannot lock files.</source>
        <translation>%1 kann nicht rückgängig gemacht werden: das Dateisystem der Aufnahme kann keine Dateien sperren.</translation>
    </message>
    <message>
        <source>%1 cannot be undone: the recording cannot be locked: %2.</source>
        <translation>%1 kann nicht rückgängig gemacht werden: die Aufnahme kann nicht gesperrt werden: %2.</translation>
    </message>
    <message>
        <source>an edit or a checkpoint of it was cut short, and undoing it failed: %1.</source>
        <translation>eine Änderung oder ein Sicherungspunkt an ihr wurde abgebrochen, und sie rückgängig zu machen schlug fehl: %1.</translation>
    </message>
    <message>
        <source>edits of it by another program were cut short %1 times in a row while it was opened; try again.</source>
        <translation>Änderungen eines anderen Programms an ihr wurden %1-mal hintereinander abgebrochen, während sie geöffnet wurde; bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>%1 could not be kept: it would belong to user %2, and in this sticky folder only a journal of the recording&apos;s owner counts.</source>
        <translation>%1 konnte nicht angelegt werden: es gehörte dem Benutzer %2, und in diesem Ordner mit Sticky-Bit zählt nur ein Journal des Besitzers der Aufnahme.</translation>
    </message>
    <message>
        <source>%1 could not be kept: the next open would not trust it.</source>
        <translation>%1 konnte nicht angelegt werden: das nächste Öffnen würde ihm nicht trauen.</translation>
    </message>
    <message>
        <source>%1 could not be kept: a second name, %2, was made for it as it was made, so the next open would not trust it; with fs.protected_hardlinks = 1 only its owner may make one.</source>
        <translation>%1 konnte nicht angelegt werden: beim Anlegen bekam es einen zweiten Namen, %2, daher würde das nächste Öffnen ihm nicht trauen; mit fs.protected_hardlinks = 1 darf nur sein Besitzer einen anlegen.</translation>
    </message>
    <message>
        <source>%1 could not be kept: a second name outside its folder was made for it as it was made, so the next open would not trust it; with fs.protected_hardlinks = 1 only its owner may make one.</source>
        <translation>%1 konnte nicht angelegt werden: beim Anlegen bekam es einen zweiten Namen außerhalb seines Ordners, daher würde das nächste Öffnen ihm nicht trauen; mit fs.protected_hardlinks = 1 darf nur sein Besitzer einen anlegen.</translation>
    </message>
    <message>
        <source>%1 could not be synced once it was cut (%2): the edit is in the recording, but a power cut may still undo it; the next open settles it.</source>
        <translation>%1 ließ sich nach dem Kürzen nicht auf die Platte schreiben (%2): die Änderung steht in der Aufnahme, aber ein Stromausfall kann sie noch rückgängig machen; das nächste Öffnen bereinigt es.</translation>
    </message>
    <message>
        <source>The edit could not be confirmed as saved: %1</source>
        <translation>Das Speichern der Änderung konnte nicht bestätigt werden: %1</translation>
    </message>
    <message>
        <source>the recording changed since its values were shown; try again.</source>
        <translation>die Aufnahme wurde geändert, seit ihre Werte angezeigt wurden; bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>another file has taken the recording&apos;s name since its values were shown; try again.</source>
        <translation>eine andere Datei hat den Namen der Aufnahme übernommen, seit ihre Werte angezeigt wurden; bitte erneut versuchen.</translation>
    </message>
    <message>
        <source>The recording would hold an attribute value larger than a recording may: %1.</source>
        <translation>Die Aufnahme enthielte einen größeren Attributwert, als eine Aufnahme darf: %1.</translation>
    </message>
    <message>
        <source>The recording would hold more attribute values than a recording may: %1.</source>
        <translation>Die Aufnahme enthielte mehr Attributwerte, als eine Aufnahme darf: %1.</translation>
    </message>
    <message>
        <source>The recording would hold an attribute name and datatype larger than a recording may: %1.</source>
        <translation>Die Aufnahme enthielte einen größeren Attributnamen und Datentyp, als eine Aufnahme darf: %1.</translation>
    </message>
    <message>
        <source>The recording would hold more attribute names and datatypes than a recording may: %1.</source>
        <translation>Die Aufnahme enthielte mehr Attributnamen und Datentypen, als eine Aufnahme darf: %1.</translation>
    </message>
    <message>
        <source>The recording would hold more attributes on one object than a recording may: %1.</source>
        <translation>Die Aufnahme enthielte mehr Attribute an einem Objekt, als eine Aufnahme darf: %1.</translation>
    </message>
    <message>
        <source>The edit would write more than one edit may: %1.</source>
        <translation>Die Änderung schriebe mehr, als eine Änderung darf: %1.</translation>
    </message>
    <message>
        <source>The attribute &quot;%1&quot; holds values of variable length or references, which this program neither changes nor removes.</source>
        <translation>Das Attribut „%1“ enthält Werte variabler Länge oder Referenzen, die dieses Programm weder ändert noch entfernt.</translation>
    </message>
    <message>
        <source>%1.</source>
        <translation>%1.</translation>
    </message>
    <message>
        <source>an edit or a checkpoint of it was cut short, and undoing it needs write access to it and its folder.</source>
        <translation>eine Änderung oder ein Sicherungspunkt an ihr wurde abgebrochen, und sie rückgängig zu machen braucht Schreibrechte auf die Datei und ihren Ordner.</translation>
    </message>
    <message>
        <source>%1 is no journal of this program; it is left as it is.</source>
        <translation>%1 ist kein Journal dieses Programms; es bleibt, wie es ist.</translation>
    </message>
    <message>
        <source>%1 is no journal of this program: it belongs to user %2, not to the recording&apos;s owner, in a sticky folder; it is left as it is.</source>
        <translation>%1 ist kein Journal dieses Programms: es gehört dem Benutzer %2, nicht dem Besitzer der Aufnahme, in einem Ordner mit Sticky-Bit; es bleibt, wie es ist.</translation>
    </message>
    <message>
        <source>%1 is the journal of another recording of this name; it is left as it is.</source>
        <translation>%1 ist das Journal einer anderen Aufnahme dieses Namens; es bleibt, wie es ist.</translation>
    </message>
    <message>
        <source>its folder %1 cannot be synced (its file system refuses it): edits are saved there without that, and a power cut during such a save may leave the recording half edited.</source>
        <translation>ihr Ordner %1 lässt sich nicht auf die Platte schreiben (sein Dateisystem verweigert es): Änderungen werden dort ohne das gespeichert, und ein Stromausfall während eines solchen Speicherns kann die Aufnahme halb geändert zurücklassen.</translation>
    </message>
</context>
<context>
    <name>VisualizationDialog</name>
    <message>
        <source>Auto-Start?</source>
        <translation>Automatisch starten?</translation>
    </message>
    <message>
        <source>Visualization-Level:</source>
        <translation>Visualisierungsebene:</translation>
    </message>
    <message>
        <source>Visualization Options</source>
        <translation>Visualisierungsoptionen</translation>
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
        <source>Reading the recording failed at entry %1.</source>
        <translation>Lesen der Aufnahme bei Eintrag %1 fehlgeschlagen.</translation>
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
    <message>
        <source> Entries</source>
        <translation> Einträge</translation>
    </message>
    <message>
        <source> Entries/s</source>
        <translation> Einträge/s</translation>
    </message>
    <message>
        <source>Slow Targets (positive Velocity)</source>
        <translation>Langsame Ziele (positive Geschwindigkeit)</translation>
    </message>
    <message>
        <source>Slow Targets (negative Velocity)</source>
        <translation>Langsame Ziele (negative Geschwindigkeit)</translation>
    </message>
    <message>
        <source>Moving Targets (positive Velocity)</source>
        <translation>Bewegte Ziele (positive Geschwindigkeit)</translation>
    </message>
    <message>
        <source>Moving Targets (negative Velocity)</source>
        <translation>Bewegte Ziele (negative Geschwindigkeit)</translation>
    </message>
    <message>
        <source>Stop Collecting</source>
        <translation>Sammeln beenden</translation>
    </message>
    <message numerus="yes">
        <source> %n Frames collected</source>
        <translation>
            <numerusform> %n Frame gesammelt</numerusform>
            <numerusform> %n Frames gesammelt</numerusform>
        </translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Schritt</translation>
    </message>
</context>
<context>
    <name>VisOptionsDialog</name>
    <message>
        <source>Visualization Options</source>
        <translation>Visualisierungsoptionen</translation>
    </message>
    <message>
        <source>Current Config:</source>
        <translation>Aktuelle Konfiguration:</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Pfad:</translation>
    </message>
    <message>
        <source>Map:</source>
        <translation>Karte:</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Suchen</translation>
    </message>
    <message>
        <source>Scale (m/px):</source>
        <translation>Maßstab (m/px):</translation>
    </message>
    <message>
        <source>Scale Settings:</source>
        <translation>Maßstab aus:</translation>
    </message>
    <message>
        <source>Coordinates (Lat and Lng):</source>
        <translation>Koordinaten (Breite und Länge):</translation>
    </message>
    <message>
        <source>Zoom-Level:</source>
        <translation>Zoomstufe:</translation>
    </message>
    <message>
        <source>Radar-Position (x and y):</source>
        <translation>Radarposition (x und y):</translation>
    </message>
    <message>
        <source>Radar-Orientation (°):</source>
        <translation>Radarausrichtung (°):</translation>
    </message>
    <message>
        <source>X-Range (m):</source>
        <translation>X-Bereich (m):</translation>
    </message>
    <message>
        <source>Y-Range (m):</source>
        <translation>Y-Bereich (m):</translation>
    </message>
    <message>
        <source>Velocity-Threshold (m/s):</source>
        <translation>Geschwindigkeitsschwelle (m/s):</translation>
    </message>
    <message>
        <source>Hide slow targets?</source>
        <translation>Langsame Ziele ausblenden?</translation>
    </message>
    <message>
        <source>Target-Size:</source>
        <translation>Zielgröße:</translation>
    </message>
    <message>
        <source>Colors:</source>
        <translation>Farben:</translation>
    </message>
    <message>
        <source>Positive Velocities</source>
        <translation>Positive Geschwindigkeiten</translation>
    </message>
    <message>
        <source>Negative Velocities</source>
        <translation>Negative Geschwindigkeiten</translation>
    </message>
    <message>
        <source>|Vel| &gt;= Threshold:</source>
        <translation>|Geschw.| &gt;= Schwelle:</translation>
    </message>
    <message>
        <source>|Vel| &lt; Threshold:</source>
        <translation>|Geschw.| &lt; Schwelle:</translation>
    </message>
    <message>
        <source>Show Areas:</source>
        <translation>Bereiche zeigen:</translation>
    </message>
    <message>
        <source>Object-Symbol (Color, Shape):</source>
        <translation>Objektsymbol (Farbe, Form):</translation>
    </message>
    <message>
        <source>Track-Line (Color, Width):</source>
        <translation>Spurlinie (Farbe, Breite):</translation>
    </message>
    <message>
        <source>Detections (Color, Fill):</source>
        <translation>Detektionen (Farbe, Füllung):</translation>
    </message>
    <message>
        <source>%1 must be greater than 0.</source>
        <translation>%1 muss größer als 0 sein.</translation>
    </message>
    <message>
        <source>%1 must lie between %2 and %3.</source>
        <translation>%1 muss zwischen %2 und %3 liegen.</translation>
    </message>
    <message>
        <source>The options could not be saved to %1.</source>
        <translation>Die Optionen konnten nicht in %1 gespeichert werden.</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Rot</translation>
    </message>
    <message>
        <source>DarkRed</source>
        <translation>Dunkelrot</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Grün</translation>
    </message>
    <message>
        <source>DarkGreen</source>
        <translation>Dunkelgrün</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blau</translation>
    </message>
    <message>
        <source>DarkBlue</source>
        <translation>Dunkelblau</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>DarkCyan</source>
        <translation>Dunkelcyan</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>DarkMagenta</source>
        <translation>Dunkelmagenta</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Gelb</translation>
    </message>
    <message>
        <source>DarkYellow</source>
        <translation>Dunkelgelb</translation>
    </message>
    <message>
        <source>LightGray</source>
        <translation>Hellgrau</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>Grau</translation>
    </message>
    <message>
        <source>DarkGray</source>
        <translation>Dunkelgrau</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Schwarz</translation>
    </message>
    <message>
        <source>Filled</source>
        <translation>Gefüllt</translation>
    </message>
    <message>
        <source>Outline</source>
        <translation>Umriss</translation>
    </message>
    <message>
        <source>Cross</source>
        <translation>Kreuz</translation>
    </message>
    <message>
        <source>Plus</source>
        <translation>Plus</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>Quadrat</translation>
    </message>
    <message>
        <source>Diamond</source>
        <translation>Raute</translation>
    </message>
    <message>
        <source>Star</source>
        <translation>Stern</translation>
    </message>
    <message>
        <source>Triangle</source>
        <translation>Dreieck</translation>
    </message>
    <message>
        <source>TriangleInverted</source>
        <translation>Dreieck (umgekehrt)</translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation>Der Ordner %1 existiert nicht.</translation>
    </message>
    <message>
        <source>Create Directory</source>
        <translation>Ordner erstellen</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>Use Config</source>
        <translation>Konfiguration verwenden</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplizieren</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>%1 is not a plain name in this folder.</source>
        <translation>%1 ist kein einfacher Name in diesem Ordner.</translation>
    </message>
    <message>
        <source>Directory already exists.</source>
        <translation>Ordner existiert bereits.</translation>
    </message>
    <message>
        <source>Rename File</source>
        <translation>Datei umbenennen</translation>
    </message>
    <message>
        <source>Rename Directory</source>
        <translation>Ordner umbenennen</translation>
    </message>
    <message>
        <source>New name: </source>
        <translation>Neuer Name: </translation>
    </message>
    <message>
        <source>File already exists.</source>
        <translation>Datei existiert bereits.</translation>
    </message>
    <message>
        <source>Renaming failed.</source>
        <translation>Umbenennen fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Delete File</source>
        <translation>Datei löschen</translation>
    </message>
    <message>
        <source>Do you really want to delete %1?</source>
        <translation>Wollen Sie %1 wirklich löschen?</translation>
    </message>
    <message>
        <source>Delete failed.</source>
        <translation>Löschen fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Writing %1 failed.</source>
        <translation>Schreiben von %1 fehlgeschlagen.</translation>
    </message>
    <message>
        <source>The option set %1 cannot be read.</source>
        <translation>Der Optionssatz %1 kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Select map</source>
        <translation>Karte auswählen</translation>
    </message>
    <message>
        <source>Map Options</source>
        <translation>Kartenoptionen</translation>
    </message>
    <message>
        <source>Target Options</source>
        <translation>Zieloptionen</translation>
    </message>
    <message>
        <source>Tracker Options</source>
        <translation>Tracker-Optionen</translation>
    </message>
</context>
<context>
    <name>QFileSystemModel</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
    <message>
        <source>Type</source>
        <comment>All other platforms</comment>
        <translation>Typ</translation>
    </message>
    <message>
        <source>Date Modified</source>
        <translation>Änderungsdatum</translation>
    </message>
</context>
<context>
    <name>QPlatformTheme</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Speichern</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>&amp;Yes</source>
        <translation>&amp;Ja</translation>
    </message>
    <message>
        <source>&amp;No</source>
        <translation>&amp;Nein</translation>
    </message>
</context>
<context>
    <name>QGnomeTheme</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Speichern</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Abbrechen</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Schließen</translation>
    </message>
</context>
<context>
    <name>QErrorMessage</name>
    <message>
        <source>&amp;Show this message again</source>
        <translation>Diese Meldung wieder an&amp;zeigen</translation>
    </message>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>HdfUpdater</name>
    <message>
        <source>it is being written.</source>
        <translation>sie wird gerade geschrieben.</translation>
    </message>
    <message>
        <source>an edit of it is being saved.</source>
        <translation>eine Bearbeitung von ihr wird gerade gespeichert.</translation>
    </message>
    <message>
        <source>it couldn&apos;t be opened.</source>
        <translation>sie konnte nicht geöffnet werden.</translation>
    </message>
    <message>
        <source>it holds no %1 this program reads, so it is read as format 1, and its raw data is not stored as format 1 stores it.</source>
        <translation>sie enthält kein %1, das dieses Programm liest, wird daher als Format 1 gelesen, und ihre Rohdaten sind nicht so gespeichert, wie Format 1 sie speichert.</translation>
    </message>
    <message>
        <source>its raw data cannot be read as format %1 stores it.</source>
        <translation>ihre Rohdaten können nicht so gelesen werden, wie Format %1 sie speichert.</translation>
    </message>
    <message>
        <source>its N, NrChn and Mult describe no frame this program reads.</source>
        <translation>ihre Werte N, NrChn und Mult beschreiben keinen Frame, den dieses Programm liest.</translation>
    </message>
    <message>
        <source>its raw frames are larger, or more, than a recording holds.</source>
        <translation>ihre Roh-Frames sind größer oder zahlreicher, als eine Aufnahme sie enthält.</translation>
    </message>
    <message>
        <source>its camera stream &quot;%1&quot; cannot be read.</source>
        <translation>ihr Kamera-Stream „%1“ kann nicht gelesen werden.</translation>
    </message>
    <message>
        <source>this program ran short of memory for it.</source>
        <translation>diesem Programm fehlte der Speicher für sie.</translation>
    </message>
    <message>
        <source>the new name is not a plain name.</source>
        <translation>der neue Name ist kein einfacher Name.</translation>
    </message>
    <message>
        <source>a file of the new name is there.</source>
        <translation>eine Datei mit dem neuen Namen ist schon da.</translation>
    </message>
    <message>
        <source>the new recording couldn&apos;t be created.</source>
        <translation>die neue Aufnahme konnte nicht erstellt werden.</translation>
    </message>
    <message>
        <source>its raw data couldn&apos;t be read from frame %1 on.</source>
        <translation>ihre Rohdaten konnten ab Frame %1 nicht gelesen werden.</translation>
    </message>
    <message>
        <source>its camera stream &quot;%1&quot; couldn&apos;t be read from frame %2 on.</source>
        <translation>ihr Kamera-Stream „%1“ konnte ab Frame %2 nicht gelesen werden.</translation>
    </message>
    <message>
        <source>its stored result &quot;%1&quot; couldn&apos;t be read from frame %2 on.</source>
        <translation>ihr gespeichertes Ergebnis „%1“ konnte ab Frame %2 nicht gelesen werden.</translation>
    </message>
    <message>
        <source>its raw data ended at frame %1 of %2.</source>
        <translation>ihre Rohdaten endeten bei Frame %1 von %2.</translation>
    </message>
    <message>
        <source>its camera stream &quot;%1&quot; ended at frame %2 of %3.</source>
        <translation>ihr Kamera-Stream „%1“ endete bei Frame %2 von %3.</translation>
    </message>
    <message>
        <source>its stored result &quot;%1&quot; ended at frame %2 of %3.</source>
        <translation>ihr gespeichertes Ergebnis „%1“ endete bei Frame %2 von %3.</translation>
    </message>
    <message>
        <source>the new recording did not take all of it.</source>
        <translation>die neue Aufnahme hat nicht alles von ihr aufgenommen.</translation>
    </message>
    <message>
        <source>The recording couldn&apos;t be converted: %1</source>
        <translation>Die Aufnahme konnte nicht konvertiert werden: %1</translation>
    </message>
</context>
<context>
    <name>HdfTrees</name>
    <message>
        <source>a structure that no writer writes</source>
        <translation>eine Struktur, die kein Schreiber schreibt</translation>
    </message>
    <message>
        <source>a structure this program ran short of memory for</source>
        <translation>eine Struktur, für die diesem Programm der Speicher ausging</translation>
    </message>
    <message>
        <source>more structures than any recording holds</source>
        <translation>mehr Strukturen, als eine Aufnahme je enthält</translation>
    </message>
    <message>
        <source>more structures than a recording may keep</source>
        <translation>mehr Strukturen, als eine Aufnahme behalten darf</translation>
    </message>
    <message>
        <source>%1 at %2 reached twice</source>
        <translation>%1 bei Adresse %2, die der Durchlauf zweimal erreicht</translation>
    </message>
    <message>
        <source>%1 outside the file</source>
        <translation>%1 außerhalb der Datei</translation>
    </message>
    <message>
        <source>an object header</source>
        <translation>einen Objektkopf</translation>
    </message>
    <message>
        <source>a group node</source>
        <translation>einen Gruppenknoten</translation>
    </message>
    <message>
        <source>a symbol node</source>
        <translation>einen Symbolknoten</translation>
    </message>
    <message>
        <source>a local heap</source>
        <translation>einen lokalen Heap</translation>
    </message>
    <message>
        <source>a B-tree header</source>
        <translation>einen B-Baum-Kopf</translation>
    </message>
    <message>
        <source>a B-tree node</source>
        <translation>einen B-Baum-Knoten</translation>
    </message>
    <message>
        <source>a chunk index node</source>
        <translation>einen Knoten eines Chunk-Index</translation>
    </message>
    <message>
        <source>a heap header</source>
        <translation>einen Heap-Kopf</translation>
    </message>
    <message>
        <source>a huge heap object</source>
        <translation>ein großes Heap-Objekt</translation>
    </message>
    <message>
        <source>a heap block</source>
        <translation>einen Heap-Block</translation>
    </message>
    <message>
        <source>the superblock extension</source>
        <translation>die Superblock-Erweiterung</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>keine reguläre Datei</translation>
    </message>
    <message>
        <source>no superblock</source>
        <translation>keinen Superblock</translation>
    </message>
    <message>
        <source>a superblock cut short</source>
        <translation>einen abgeschnittenen Superblock</translation>
    </message>
    <message>
        <source>a superblock that no writer of recordings writes</source>
        <translation>einen Superblock, den kein Schreiber von Aufnahmen schreibt</translation>
    </message>
    <message>
        <source>a superblock of an unknown version</source>
        <translation>einen Superblock einer unbekannten Version</translation>
    </message>
    <message>
        <source>an end-of-file address beyond the file&apos;s end</source>
        <translation>eine Dateiende-Adresse hinter dem Ende der Datei</translation>
    </message>
    <message>
        <source>an end-of-file address within the superblock</source>
        <translation>eine Dateiende-Adresse innerhalb des Superblocks</translation>
    </message>
    <message>
        <source>a superblock extension that is not whole</source>
        <translation>eine unvollständige Superblock-Erweiterung</translation>
    </message>
    <message>
        <source>shared messages or driver information</source>
        <translation>gemeinsam genutzte Nachrichten oder Treiberinformationen</translation>
    </message>
    <message>
        <source>B-tree K values that no writer writes</source>
        <translation>B-Baum-K-Werte, die kein Schreiber schreibt</translation>
    </message>
    <message>
        <source>more links than any recording holds</source>
        <translation>mehr Verweise, als eine Aufnahme je enthält</translation>
    </message>
    <message>
        <source>more attributes than any recording holds</source>
        <translation>mehr Attribute, als eine Aufnahme je enthält</translation>
    </message>
    <message>
        <source>more objects than any recording holds</source>
        <translation>mehr Objekte, als eine Aufnahme je enthält</translation>
    </message>
    <message>
        <source>groups nested deeper than any recording&apos;s</source>
        <translation>Gruppen, tiefer verschachtelt als die jeder Aufnahme</translation>
    </message>
    <message>
        <source>an object header block larger than any recording&apos;s</source>
        <translation>einen Block eines Objektkopfs, größer als jeder einer Aufnahme</translation>
    </message>
    <message>
        <source>an object header that is not whole</source>
        <translation>einen unvollständigen Objektkopf</translation>
    </message>
    <message>
        <source>a message kept elsewhere</source>
        <translation>eine anderswo abgelegte Nachricht</translation>
    </message>
    <message>
        <source>an attribute %1</source>
        <translation>ein Attribut %1</translation>
    </message>
    <message>
        <source>an attribute &quot;%1&quot; %2</source>
        <translation>ein Attribut „%1“ %2</translation>
    </message>
    <message>
        <source>of a version no writer writes</source>
        <translation>einer Version, die kein Schreiber schreibt</translation>
    </message>
    <message>
        <source>with a type or space kept elsewhere</source>
        <translation>mit anderswo abgelegtem Typ oder Datenraum</translation>
    </message>
    <message>
        <source>whose name does not end within its size</source>
        <translation>mit einem Namen, der nicht innerhalb seiner Größe endet</translation>
    </message>
    <message>
        <source>whose datatype %1</source>
        <translation>mit einem Datentyp, der %1</translation>
    </message>
    <message>
        <source>whose dataspace is not whole within its size</source>
        <translation>mit einem Datenraum, der nicht vollständig innerhalb seiner Größe liegt</translation>
    </message>
    <message>
        <source>whose value is larger than its message</source>
        <translation>mit einem Wert, der größer ist als seine Nachricht</translation>
    </message>
    <message>
        <source>an attribute value larger than any recording&apos;s</source>
        <translation>einen Attributwert, größer als jeder einer Aufnahme</translation>
    </message>
    <message>
        <source>an attribute name and datatype larger than any recording&apos;s</source>
        <translation>einen Attributnamen mit Datentyp, größer als jeder einer Aufnahme</translation>
    </message>
    <message>
        <source>attribute values larger than any recording&apos;s</source>
        <translation>Attributwerte, größer als die jeder Aufnahme</translation>
    </message>
    <message>
        <source>attribute names and datatypes larger than any recording&apos;s</source>
        <translation>Attributnamen und Datentypen, größer als die jeder Aufnahme</translation>
    </message>
    <message>
        <source>attribute values of one object larger than any recording&apos;s</source>
        <translation>Attributwerte eines Objekts, größer als die jeder Aufnahme</translation>
    </message>
    <message>
        <source>attribute names and datatypes of one object larger than any recording&apos;s</source>
        <translation>Attributnamen und Datentypen eines Objekts, größer als die jeder Aufnahme</translation>
    </message>
    <message>
        <source>a datatype that %1</source>
        <translation>einen Datentyp, der %1</translation>
    </message>
    <message>
        <source>a datatype whose values are of variable length or references</source>
        <translation>einen Datentyp, dessen Werte variable Länge haben oder Referenzen sind</translation>
    </message>
    <message>
        <source>a symbol table that is not the one cached for it</source>
        <translation>eine Symboltabelle, die nicht die für sie zwischengespeicherte ist</translation>
    </message>
    <message>
        <source>group nodes whose siblings are not neighbours</source>
        <translation>Gruppenknoten, deren Geschwister nicht ihre Nachbarn sind</translation>
    </message>
    <message>
        <source>a group node that is not what its parent says</source>
        <translation>einen Gruppenknoten, der nicht ist, was sein Elternknoten angibt</translation>
    </message>
    <message>
        <source>group keys out of order</source>
        <translation>Gruppenschlüssel in falscher Reihenfolge</translation>
    </message>
    <message>
        <source>a short group node</source>
        <translation>einen zu kurzen Gruppenknoten</translation>
    </message>
    <message>
        <source>a symbol node that no writer writes</source>
        <translation>einen Symbolknoten, den kein Schreiber schreibt</translation>
    </message>
    <message>
        <source>symbols out of order</source>
        <translation>Symbole in falscher Reihenfolge</translation>
    </message>
    <message>
        <source>a soft link outside its heap</source>
        <translation>einen Soft-Link außerhalb seines Heaps</translation>
    </message>
    <message>
        <source>a local heap that is not whole</source>
        <translation>einen unvollständigen lokalen Heap</translation>
    </message>
    <message>
        <source>a local heap whose free list loops or leaves it</source>
        <translation>einen lokalen Heap, dessen Freiliste im Kreis läuft oder ihn verlässt</translation>
    </message>
    <message>
        <source>a local heap whose free list leaves it</source>
        <translation>einen lokalen Heap, dessen Freiliste ihn verlässt</translation>
    </message>
    <message>
        <source>a link message that no writer writes</source>
        <translation>eine Verweisnachricht, die kein Schreiber schreibt</translation>
    </message>
    <message>
        <source>a link message that is not whole</source>
        <translation>eine unvollständige Verweisnachricht</translation>
    </message>
    <message>
        <source>link or attribute information that no writer writes</source>
        <translation>Verweis- oder Attributinformationen, die kein Schreiber schreibt</translation>
    </message>
    <message>
        <source>names without their heap</source>
        <translation>Namen ohne ihren Heap</translation>
    </message>
    <message>
        <source>a heap of names that no writer writes</source>
        <translation>einen Heap von Namen, den kein Schreiber schreibt</translation>
    </message>
    <message>
        <source>a heap header that no writer writes</source>
        <translation>einen Heap-Kopf, den kein Schreiber schreibt</translation>
    </message>
    <message>
        <source>a huge heap object named twice</source>
        <translation>ein großes Heap-Objekt, das zweimal genannt wird</translation>
    </message>
    <message>
        <source>a heap block out of bounds</source>
        <translation>einen Heap-Block außerhalb seiner Grenzen</translation>
    </message>
    <message>
        <source>a heap block that is not where its parent says</source>
        <translation>einen Heap-Block, der nicht liegt, wo sein Elternblock angibt</translation>
    </message>
    <message>
        <source>a heap block whose checksum fails</source>
        <translation>einen Heap-Block, dessen Prüfsumme nicht stimmt</translation>
    </message>
    <message>
        <source>a heap ID of no huge object</source>
        <translation>eine Heap-ID, die kein großes Objekt nennt</translation>
    </message>
    <message>
        <source>a heap ID of another heap</source>
        <translation>eine Heap-ID eines anderen Heaps</translation>
    </message>
    <message>
        <source>a heap ID longer than itself</source>
        <translation>eine Heap-ID, die länger ist als sie selbst</translation>
    </message>
    <message>
        <source>a heap ID outside the heap</source>
        <translation>eine Heap-ID außerhalb des Heaps</translation>
    </message>
    <message>
        <source>a B-tree header that no writer writes</source>
        <translation>einen B-Baum-Kopf, den kein Schreiber schreibt</translation>
    </message>
    <message>
        <source>an empty B-tree with records</source>
        <translation>einen leeren B-Baum mit Einträgen</translation>
    </message>
    <message>
        <source>a B-tree node with more records than fit it</source>
        <translation>einen B-Baum-Knoten mit mehr Einträgen, als in ihn passen</translation>
    </message>
    <message>
        <source>a B-tree node that is not what its parent says</source>
        <translation>einen B-Baum-Knoten, der nicht ist, was sein Elternknoten angibt</translation>
    </message>
    <message>
        <source>a B-tree record that names what is not there</source>
        <translation>einen B-Baum-Eintrag, der nennt, was nicht da ist</translation>
    </message>
    <message>
        <source>a B-tree child out of order</source>
        <translation>ein B-Baum-Kind in falscher Reihenfolge</translation>
    </message>
    <message>
        <source>B-tree records that do not add up</source>
        <translation>B-Baum-Einträge, deren Summe nicht stimmt</translation>
    </message>
    <message>
        <source>a layout that no writer writes</source>
        <translation>ein Layout, das kein Schreiber schreibt</translation>
    </message>
    <message>
        <source>filters that no writer writes</source>
        <translation>Filter, die kein Schreiber schreibt</translation>
    </message>
    <message>
        <source>a file whose B-tree K no writer writes</source>
        <translation>eine Datei, deren B-Baum-K kein Schreiber schreibt</translation>
    </message>
    <message>
        <source>a chunk index with more chunks than the extent holds</source>
        <translation>einen Chunk-Index mit mehr Chunks, als die Ausdehnung fasst</translation>
    </message>
    <message>
        <source>a chunk index with a chunk outside the file</source>
        <translation>einen Chunk-Index mit einem Chunk außerhalb der Datei</translation>
    </message>
    <message>
        <source>a chunk index with a chunk on a structure of the file</source>
        <translation>einen Chunk-Index mit einem Chunk auf einer Struktur der Datei</translation>
    </message>
    <message>
        <source>a chunk index with a short element</source>
        <translation>einen Chunk-Index mit einem zu kurzen Element</translation>
    </message>
    <message>
        <source>a chunk index with siblings that are not its neighbours</source>
        <translation>einen Chunk-Index mit Geschwistern, die nicht seine Nachbarn sind</translation>
    </message>
    <message>
        <source>a chunk index with chunks outside the file</source>
        <translation>einen Chunk-Index mit Chunks außerhalb der Datei</translation>
    </message>
    <message>
        <source>a chunk index with a node that is not what its parent says</source>
        <translation>einen Chunk-Index mit einem Knoten, der nicht ist, was sein Elternknoten angibt</translation>
    </message>
    <message>
        <source>a chunk index with keys out of order</source>
        <translation>einen Chunk-Index mit Schlüsseln in falscher Reihenfolge</translation>
    </message>
    <message>
        <source>a chunk index with a leaf whose chunks are nodes</source>
        <translation>einen Chunk-Index mit einem Blatt, dessen Chunks Knoten sind</translation>
    </message>
    <message>
        <source>a chunk index with a chunk off the grid</source>
        <translation>einen Chunk-Index mit einem Chunk abseits des Rasters</translation>
    </message>
    <message>
        <source>a chunk index with a chunk of another size than the header&apos;s</source>
        <translation>einen Chunk-Index mit einem Chunk anderer Größe, als der Kopf angibt</translation>
    </message>
    <message>
        <source>a chunk index with a short node</source>
        <translation>einen Chunk-Index mit einem zu kurzen Knoten</translation>
    </message>
    <message>
        <source>a chunk index with a single chunk that is not one</source>
        <translation>einen Chunk-Index mit einem einzelnen Chunk, der keiner ist</translation>
    </message>
    <message>
        <source>a chunk index with records of another size</source>
        <translation>einen Chunk-Index mit Einträgen anderer Größe</translation>
    </message>
    <message>
        <source>a chunk index with a block outside the file</source>
        <translation>einen Chunk-Index mit einem Block außerhalb der Datei</translation>
    </message>
    <message>
        <source>a chunk index with a block that is not where its index says</source>
        <translation>einen Chunk-Index mit einem Block, der nicht liegt, wo sein Index angibt</translation>
    </message>
    <message>
        <source>a chunk index with a page outside the file</source>
        <translation>einen Chunk-Index mit einer Seite außerhalb der Datei</translation>
    </message>
    <message>
        <source>a chunk index with an array header that no writer writes</source>
        <translation>einen Chunk-Index mit einem Array-Kopf, den kein Schreiber schreibt</translation>
    </message>
    <message>
        <source>a chunk index with an index block that is not where its header says</source>
        <translation>einen Chunk-Index mit einem Indexblock, der nicht liegt, wo sein Kopf angibt</translation>
    </message>
    <message>
        <source>a chunk index with an index block that no writer writes</source>
        <translation>einen Chunk-Index mit einem Indexblock, den kein Schreiber schreibt</translation>
    </message>
    <message>
        <source>a chunk index with a super block that is not where its index says</source>
        <translation>einen Chunk-Index mit einem Superblock des Arrays, der nicht liegt, wo sein Index angibt</translation>
    </message>
    <message>
        <source>a chunk index with a short index block</source>
        <translation>einen Chunk-Index mit einem zu kurzen Indexblock</translation>
    </message>
    <message>
        <source>a chunk index with an array block that is not where its header says</source>
        <translation>einen Chunk-Index mit einem Array-Block, der nicht liegt, wo sein Kopf angibt</translation>
    </message>
    <message>
        <source>chunks it shares with another dataset</source>
        <translation>Chunks, die er mit einem anderen Datensatz teilt</translation>
    </message>
    <message>
        <source>a chunk index it shares with another dataset</source>
        <translation>einen Chunk-Index, den er mit einem anderen Datensatz teilt</translation>
    </message>
</context>
<context>
    <name>HdfMessages</name>
    <message>
        <source>is not whole within its size</source>
        <translation>nicht vollständig innerhalb seiner Größe liegt</translation>
    </message>
    <message>
        <source>is of version 4, which HDF5 1.12 and newer write with libver=&apos;latest&apos; and the HDF5 library of this program cannot read</source>
        <translation>von Version 4 ist, die HDF5 1.12 und neuer mit libver=&apos;latest&apos; schreiben und die die HDF5-Bibliothek dieses Programms nicht lesen kann</translation>
    </message>
    <message>
        <source>has a compound member outside its compound</source>
        <translation>ein Element eines Verbundtyps außerhalb dieses Verbundtyps hat</translation>
    </message>
    <message>
        <source>has a compound whose members overlap</source>
        <translation>einen Verbundtyp hat, dessen Elemente sich überlappen</translation>
    </message>
    <message>
        <source>has a bit field outside its element</source>
        <translation>ein Bitfeld außerhalb seines Elements hat</translation>
    </message>
    <message>
        <source>has floating-point fields that overlap</source>
        <translation>Gleitkommafelder hat, die sich überlappen</translation>
    </message>
    <message>
        <source>has a floating-point number of a normalisation the format reserves</source>
        <translation>eine Gleitkommazahl mit einer Normalisierung hat, die das Format reserviert</translation>
    </message>
    <message>
        <source>has an enumeration whose size is not its base type&apos;s</source>
        <translation>eine Aufzählung hat, deren Größe nicht die ihres Basistyps ist</translation>
    </message>
    <message>
        <source>has an enumeration whose base type is not an integer</source>
        <translation>eine Aufzählung hat, deren Basistyp keine Ganzzahl ist</translation>
    </message>
    <message>
        <source>has an array whose size is not its count of elements&apos;</source>
        <translation>ein Array hat, dessen Größe nicht die seiner Elemente ist</translation>
    </message>
    <message>
        <source>has a variable-length type whose size is not the 16 bytes of its reference into the heap</source>
        <translation>einen Typ variabler Länge hat, dessen Größe nicht die 16 Byte seines Verweises in den Heap ist</translation>
    </message>
    <message>
        <source>has a reference whose size is not its kind&apos;s</source>
        <translation>eine Referenz hat, deren Größe nicht die ihrer Art ist</translation>
    </message>
    <message>
        <source>has a compound without members</source>
        <translation>einen Verbundtyp ohne Elemente hat</translation>
    </message>
    <message>
        <source>%1 (big-endian)</source>
        <translation>%1 (Big-Endian)</translation>
    </message>
    <message>
        <source>%1 whose value lies in bits %2 to %3</source>
        <translation>%1 mit seinem Wert in den Bits %2 bis %3</translation>
    </message>
    <message>
        <source>%1 whose value takes none of its bits</source>
        <translation>%1 ohne ein Bit für seinen Wert</translation>
    </message>
    <message>
        <source>%1 padded with ones</source>
        <translation>%1 mit Einsen als Füllbits</translation>
    </message>
    <message>
        <source>%1 with reserved flag bits set</source>
        <translation>%1 mit gesetzten reservierten Flag-Bits</translation>
    </message>
    <message>
        <source>time</source>
        <translation>Zeitwerte</translation>
    </message>
    <message>
        <source>string</source>
        <translation>Zeichenketten</translation>
    </message>
    <message>
        <source>bitfield%1</source>
        <translation>%1-Bit-Bitfelder</translation>
    </message>
    <message>
        <source>opaque</source>
        <translation>opake Daten</translation>
    </message>
    <message>
        <source>compound</source>
        <translation>Verbunde</translation>
    </message>
    <message>
        <source>reference</source>
        <translation>Referenzen</translation>
    </message>
    <message>
        <source>enum</source>
        <translation>Aufzählungen</translation>
    </message>
    <message>
        <source>vlen</source>
        <translation>Daten variabler Länge</translation>
    </message>
    <message>
        <source>array</source>
        <translation>Arrays</translation>
    </message>
</context>
<context>
    <name>ConfigurationBase</name>
    <message>
        <source>No CalData given.</source>
        <translation>Keine CalData angegeben.</translation>
    </message>
    <message>
        <source>Not enough Parameters for Range Profile Computation.</source>
        <translation>Nicht genug Parameter für die Berechnung des Range Profile.</translation>
    </message>
    <message>
        <source>Not enough Parameters for Range Profile Computation. Missing parameter(s) is/are: %1.</source>
        <translation>Nicht genug Parameter für die Berechnung des Range Profile. Es fehlen: %1.</translation>
    </message>
    <message>
        <source>cMult != RP_Mult.</source>
        <translation>cMult != RP_Mult.</translation>
    </message>
    <message>
        <source>Data allocation failed.</source>
        <translation>Der Speicher für die Daten konnte nicht belegt werden.</translation>
    </message>
    <message>
        <source>Np is not a multiple of RP_Mult.</source>
        <translation>Np ist kein Vielfaches von RP_Mult.</translation>
    </message>
    <message>
        <source>Not enough parameters for Range Doppler computation.</source>
        <translation>Nicht genug Parameter für die Berechnung der Range-Doppler-Map.</translation>
    </message>
    <message>
        <source>Not enough parameters for Range Doppler computation. Missing parameter(s) is/are: %1.</source>
        <translation>Nicht genug Parameter für die Berechnung der Range-Doppler-Map. Es fehlen: %1.</translation>
    </message>
    <message>
        <source>Parsing Parameters for Detection List Computation failed.</source>
        <translation>Das Lesen der Parameter für die Berechnung der Detection List ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Initialization of Detection List failed.</source>
        <translation>Die Initialisierung der Detection List ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Dataset creation failed.</source>
        <translation>Der Datensatz konnte nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Parsing Parameters for Target Tracker failed.</source>
        <translation>Das Lesen der Parameter für den Target Tracker ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>File couldn&apos;t be read.</source>
        <translation>Die Datei konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>Invalid parameter for Range Profile computation: %1.</source>
        <translation>Ungültiger Parameter für die Berechnung des Range Profile: %1.</translation>
    </message>
    <message>
        <source>Invalid parameter for Range Doppler computation: %1.</source>
        <translation>Ungültiger Parameter für die Berechnung der Range-Doppler-Map: %1.</translation>
    </message>
    <message>
        <source>Invalid parameter for Detection List computation: %1.</source>
        <translation>Ungültiger Parameter für die Berechnung der Detection List: %1.</translation>
    </message>
    <message>
        <source>Invalid parameter for Target Tracker computation: %1.</source>
        <translation>Ungültiger Parameter für den Target Tracker: %1.</translation>
    </message>
    <message>
        <source>%1 must be at least %2 (is %3)</source>
        <translation>%1 muss mindestens %2 sein (ist %3)</translation>
    </message>
    <message>
        <source>%1 must lie from %2 to %3 (is %4)</source>
        <translation>%1 muss zwischen %2 und %3 liegen (ist %4)</translation>
    </message>
    <message>
        <source>%1 is not a finite number</source>
        <translation>%1 ist keine endliche Zahl</translation>
    </message>
    <message>
        <source>%1 is outside the single-precision range</source>
        <translation>%1 liegt außerhalb des Bereichs einfacher Genauigkeit</translation>
    </message>
    <message>
        <source>%1 must not be 0</source>
        <translation>%1 darf nicht 0 sein</translation>
    </message>
    <message>
        <source>%1 must hold at least %2 elements, one per channel (holds %3)</source>
        <translation>%1 muss mindestens %2 Elemente enthalten, eines je Kanal (enthält %3)</translation>
    </message>
    <message>
        <source>fStrt and fStop must differ</source>
        <translation>fStrt und fStop müssen sich unterscheiden</translation>
    </message>
    <message>
        <source>fs, fStrt, fStop and TRampUp give no usable range step</source>
        <translation>fs, fStrt, fStop und TRampUp ergeben keine brauchbare Entfernungsauflösung</translation>
    </message>
    <message>
        <source>fStrt, fStop and Tp give no usable velocity step</source>
        <translation>fStrt, fStop und Tp ergeben keine brauchbare Geschwindigkeitsauflösung</translation>
    </message>
    <message>
        <source>%1 holds %2 elements but %3 data bytes</source>
        <translation>%1 enthält %2 Elemente, aber %3 Datenbytes</translation>
    </message>
    <message>
        <source>NrChn (%1) must not exceed Ang_NFFT (%2)</source>
        <translation>NrChn (%1) darf Ang_NFFT (%2) nicht übersteigen</translation>
    </message>
    <message>
        <source>the range axis has fewer than 2 bins (%1)</source>
        <translation>die Entfernungsachse hat weniger als 2 Bins (%1)</translation>
    </message>
    <message>
        <source>the velocity axis has fewer than 2 bins (%1)</source>
        <translation>die Geschwindigkeitsachse hat weniger als 2 Bins (%1)</translation>
    </message>
    <message>
        <source>the velocity window from Thres_VelMin to Thres_VelMax lies outside the velocity axis</source>
        <translation>das Geschwindigkeitsfenster von Thres_VelMin bis Thres_VelMax liegt außerhalb der Geschwindigkeitsachse</translation>
    </message>
    <message>
        <source>A raw frame of %1 bytes is too large</source>
        <translation>Ein Roh-Frame von %1 Bytes ist zu groß</translation>
    </message>
    <message>
        <source>A range-profile frame of %1 bytes is too large</source>
        <translation>Ein Range-Profile-Frame von %1 Bytes ist zu groß</translation>
    </message>
    <message>
        <source>The range FFT input of %1 bytes is too large</source>
        <translation>Die Eingabe der Entfernungs-FFT von %1 Bytes ist zu groß</translation>
    </message>
    <message>
        <source>A range-Doppler map of %1 bytes is too large</source>
        <translation>Eine Range-Doppler-Map von %1 Bytes ist zu groß</translation>
    </message>
    <message>
        <source>A range-Doppler input block of %1 bytes is too large</source>
        <translation>Ein Eingabeblock der Range-Doppler-Map von %1 Bytes ist zu groß</translation>
    </message>
    <message>
        <source>The angle FFT of %1 bytes is too large</source>
        <translation>Die Winkel-FFT von %1 Bytes ist zu groß</translation>
    </message>
    <message>
        <source>A detection-list frame of %1 bytes is too large</source>
        <translation>Ein Detection-List-Frame von %1 Bytes ist zu groß</translation>
    </message>
    <message>
        <source>A target-tracker frame of %1 bytes is too large</source>
        <translation>Ein Target-Tracker-Frame von %1 Bytes ist zu groß</translation>
    </message>
    <message>
        <source>%1 must be at least %2</source>
        <translation>%1 muss mindestens %2 sein</translation>
    </message>
    <message>
        <source>%1 must be a finite number</source>
        <translation>%1 muss eine endliche Zahl sein</translation>
    </message>
    <message>
        <source>%1 must be a finite number other than 0</source>
        <translation>%1 muss eine endliche Zahl ungleich 0 sein</translation>
    </message>
    <message>
        <source>%1 must be a finite number within the single-precision range</source>
        <translation>%1 muss eine endliche Zahl im Bereich einfacher Genauigkeit sein</translation>
    </message>
    <message>
        <source>%1 must lie from %2 to %3</source>
        <translation>%1 muss zwischen %2 und %3 liegen</translation>
    </message>
    <message>
        <source>%1 must hold at least %2 elements, one per channel</source>
        <translation>%1 muss mindestens %2 Elemente enthalten, eines je Kanal</translation>
    </message>
</context>
<context>
    <name>HdfReader</name>
    <message>
        <source>Initializing Range Profile failed.</source>
        <translation>Das Initialisieren des Range Profile ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Initializing Range-Doppler map failed.</source>
        <translation>Das Initialisieren der Range-Doppler-Map ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Initializing Detection List failed.</source>
        <translation>Das Initialisieren der Detection List ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Initializing Target Tracker failed.</source>
        <translation>Das Initialisieren des Target Tracker ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>Stored frames do not match the recording&apos;s computation parameters.</source>
        <translation>Die gespeicherten Frames passen nicht zu den Berechnungsparametern der Aufnahme.</translation>
    </message>
    <message>
        <source>Initializing RP failed.</source>
        <translation>Das Initialisieren der Range-Profile-Berechnung ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Initializing RD failed.</source>
        <translation>Das Initialisieren der Range-Doppler-Berechnung ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Allocating RD data failed.</source>
        <translation>Der Speicher für die Range-Doppler-Daten konnte nicht belegt werden.</translation>
    </message>
    <message>
        <source>Initializing DL failed.</source>
        <translation>Das Initialisieren der Detection-List-Berechnung ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>Allocating DL data failed.</source>
        <translation>Der Speicher für die Detection-List-Daten konnte nicht belegt werden.</translation>
    </message>
    <message>
        <source>No tracker output given.</source>
        <translation>Der Tracker liefert keine Ausgabe.</translation>
    </message>
    <message>
        <source>Initializing TT datafailed.</source>
        <translation>Der Speicher für die Target-Tracker-Daten konnte nicht belegt werden.</translation>
    </message>
</context>
<context>
    <name>WindowNumbers</name>
    <message>
        <source>%1 or %2</source>
        <translation>%1 oder %2</translation>
    </message>
    <message>
        <source>a whole number from %1 to %2, written as %3</source>
        <translation>eine ganze Zahl von %1 bis %2, geschrieben wie %3</translation>
    </message>
    <message>
        <source>a finite decimal number from %1 to %2, written as %3</source>
        <translation>eine endliche Dezimalzahl von %1 bis %2, geschrieben wie %3</translation>
    </message>
    <message>
        <source>a finite decimal number, written as %1</source>
        <translation>eine endliche Dezimalzahl, geschrieben wie %1</translation>
    </message>
    <message>
        <source>%1 takes %2: the field is empty.</source>
        <translation>%1 erwartet %2: das Feld ist leer.</translation>
    </message>
    <message>
        <source>%1 takes %2: &quot;%3&quot; is not such a value.</source>
        <translation>%1 erwartet %2: „%3“ ist kein solcher Wert.</translation>
    </message>
</context>
</TS>
