<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutDialog</name>
    <message>
        <location filename="../../gui/AboutDialog.cpp" line="44"/>
        <source>About</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>ActivityDockWidget</name>
    <message>
        <location filename="../../gui/docks/ActivityDockWidget.cpp" line="67"/>
        <source>Visualize %1</source>
        <translation>Visualize %1</translation>
    </message>
    <message>
        <location filename="../../gui/docks/ActivityDockWidget.cpp" line="68"/>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <location filename="../../gui/docks/ActivityDockWidget.cpp" line="69"/>
        <source>Buffer-Properties</source>
        <translation>Buffer-Properties</translation>
    </message>
    <message>
        <location filename="../../gui/docks/ActivityDockWidget.cpp" line="70"/>
        <source>Visualize</source>
        <translation>Visualize</translation>
    </message>
    <message>
        <location filename="../../gui/docks/ActivityDockWidget.cpp" line="74"/>
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <location filename="../../gui/docks/ActivityDockWidget.cpp" line="111"/>
        <source>Visualize Raw</source>
        <translation>Visualize Raw</translation>
    </message>
</context>
<context>
    <name>Gui</name>
    <message>
        <location filename="../../gui/docks/VideoDockWidget.h" line="27"/>
        <location filename="../../gui/Gui.cpp" line="52"/>
        <source>Camera Options</source>
        <translation>Camera Options</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="47"/>
        <location filename="../../gui/GuiLanguage.cpp" line="103"/>
        <source>Server Activity</source>
        <translation>Server Activity</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="48"/>
        <location filename="../../gui/GuiLanguage.cpp" line="104"/>
        <source>Buffer State</source>
        <translation>Buffer State</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="49"/>
        <location filename="../../gui/GuiLanguage.cpp" line="107"/>
        <source>File Browser</source>
        <translation>File Browser</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="50"/>
        <location filename="../../gui/GuiLanguage.cpp" line="105"/>
        <source>File Properties</source>
        <translation>File Properties</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="51"/>
        <location filename="../../gui/GuiLanguage.cpp" line="106"/>
        <source>Server Log</source>
        <translation>Server Log</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="53"/>
        <location filename="../../gui/GuiLanguage.cpp" line="108"/>
        <source>Connected Devices</source>
        <translation>Connected Devices</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="54"/>
        <location filename="../../gui/GuiLanguage.cpp" line="109"/>
        <source>Extension Debug Tree</source>
        <translation>Extension Debug Tree</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="99"/>
        <location filename="../../gui/GuiLanguage.cpp" line="112"/>
        <source>Server State</source>
        <translation>Server State</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="145"/>
        <location filename="../../gui/GuiLanguage.cpp" line="116"/>
        <source>Extensions</source>
        <translation>Extensions</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="146"/>
        <location filename="../../gui/GuiLanguage.cpp" line="117"/>
        <source>Configure</source>
        <translation>Configure</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="147"/>
        <location filename="../../gui/GuiLanguage.cpp" line="118"/>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="149"/>
        <location filename="../../gui/GuiLanguage.cpp" line="119"/>
        <source>Visualization</source>
        <translation>Visualization</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="151"/>
        <location filename="../../gui/GuiLanguage.cpp" line="120"/>
        <source>Targets/Tracker</source>
        <translation>Targets/Tracker</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="152"/>
        <location filename="../../gui/GuiLanguage.cpp" line="121"/>
        <source>View</source>
        <translation>View</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="153"/>
        <location filename="../../gui/GuiLanguage.cpp" line="122"/>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="154"/>
        <location filename="../../gui/GuiLanguage.cpp" line="123"/>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <location filename="../../gui/Gui.cpp" line="155"/>
        <location filename="../../gui/GuiLanguage.cpp" line="124"/>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <location filename="../../gui/GuiServer.cpp" line="48"/>
        <source>%1 is already running...</source>
        <translation>%1 is already running...</translation>
    </message>
    <message>
        <location filename="../../gui/GuiServer.cpp" line="49"/>
        <source>%1 not running.</source>
        <translation>%1 not running.</translation>
    </message>
    <message>
        <location filename="../../gui/GuiServer.cpp" line="50"/>
        <source>%1 State: Creation failed.</source>
        <translation>%1 State: Creation failed.</translation>
    </message>
    <message>
        <location filename="../../gui/GuiServer.cpp" line="51"/>
        <source>%1 State: Couldn&apos;t start.</source>
        <translation>%1 State: Couldn&apos;t start.</translation>
    </message>
    <message>
        <location filename="../../gui/GuiServer.cpp" line="52"/>
        <source>%1 State: Usb Session couldn&apos;t be started.</source>
        <translation>%1 State: Usb Session couldn&apos;t be started.</translation>
    </message>
    <message>
        <location filename="../../gui/GuiServer.cpp" line="53"/>
        <source>%1 State: Running. Listening on</source>
        <translation>%1 State: Running. Listening on</translation>
    </message>
    <message>
        <location filename="../../gui/GuiServer.cpp" line="54"/>
        <source>%1 State: Stopped.</source>
        <translation>%1 State: Stopped.</translation>
    </message>
</context>
<context>
    <name>LogDockWidget</name>
    <message>
        <location filename="../../gui/docks/LogDockWidget.cpp" line="68"/>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
</context>
<context>
    <name>ServerStateBar</name>
    <message>
        <location filename="../../gui/ServerStateBar.cpp" line="10"/>
        <source>Ip-Address: </source>
        <translation>Ip-Address: </translation>
    </message>
    <message>
        <location filename="../../gui/ServerStateBar.cpp" line="11"/>
        <source>Port: </source>
        <translation>Port: </translation>
    </message>
    <message>
        <location filename="../../gui/ServerStateBar.cpp" line="12"/>
        <source>Max. number of Clients: </source>
        <translation>Max. number of Clients: </translation>
    </message>
    <message>
        <location filename="../../gui/ServerStateBar.cpp" line="79"/>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <location filename="../../gui/ServerStateBar.cpp" line="170"/>
        <source>Auto-Start?</source>
        <translation>Auto-Start?</translation>
    </message>
    <message>
        <location filename="../../gui/ServerStateBar.cpp" line="171"/>
        <source>Start Server</source>
        <translation>Start Server</translation>
    </message>
    <message>
        <location filename="../../gui/ServerStateBar.cpp" line="172"/>
        <source>Stop Server</source>
        <translation>Stop Server</translation>
    </message>
    <message>
        <location filename="../../gui/ServerStateBar.cpp" line="173"/>
        <source>Close all Visualizations</source>
        <translation>Close all Visualizations</translation>
    </message>
</context>
</TS>
