<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
</context>
<context>
    <name>ActivityDockWidget</name>
    <message>
        <source>Visualize %1</source>
        <translation>Visualize %1</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Buffer-Properties</source>
        <translation>Buffer-Properties</translation>
    </message>
    <message>
        <source>Visualize</source>
        <translation>Visualize</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>Visualize Raw</source>
        <translation>Visualize Raw</translation>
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
        <translation>Path:</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>Meas-Start:</source>
        <translation>Meas-Start:</translation>
    </message>
    <message>
        <source>Datasets:</source>
        <translation>Datasets:</translation>
    </message>
    <message>
        <source>Camera-Streams:</source>
        <translation>Camera-Streams:</translation>
    </message>
    <message>
        <source>Extensions:</source>
        <translation>Extensions:</translation>
    </message>
    <message>
        <source>Parameters:</source>
        <translation>Parameters:</translation>
    </message>
    <message>
        <source>No channels found.</source>
        <translation>No channels found.</translation>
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
            <numerusform>%1 (%n Entry)</numerusform>
            <numerusform>%1 (%n Entries)</numerusform>
        </translation>
    </message>
    <message>
        <source>No camera streams found.</source>
        <translation>No camera streams found.</translation>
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
            <numerusform>Format: %1 x %2 (%n Channel)</numerusform>
            <numerusform>Format: %1 x %2 (%n Channels)</numerusform>
        </translation>
    </message>
    <message>
        <source>Type: %1</source>
        <translation>Type: %1</translation>
    </message>
    <message>
        <source>No extensions found.</source>
        <translation>No extensions found.</translation>
    </message>
    <message>
        <source>Bytes/Entry: %1</source>
        <translation>Bytes/Entry: %1</translation>
    </message>
    <message>
        <source>Path: %1</source>
        <translation>Path: %1</translation>
    </message>
    <message>
        <source>Split by Channel? %1</source>
        <translation>Split by Channel? %1</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>no</source>
        <translation>no</translation>
    </message>
</context>
<context>
    <name>Gui</name>
    <message>
        <source>Camera Options</source>
        <translation>Camera Options</translation>
    </message>
    <message>
        <source>Server Activity</source>
        <translation>Server Activity</translation>
    </message>
    <message>
        <source>Buffer State</source>
        <translation>Buffer State</translation>
    </message>
    <message>
        <source>File Browser</source>
        <translation>File Browser</translation>
    </message>
    <message>
        <source>File Properties</source>
        <translation>File Properties</translation>
    </message>
    <message>
        <source>Server Log</source>
        <translation>Server Log</translation>
    </message>
    <message>
        <source>Connected Devices</source>
        <translation>Connected Devices</translation>
    </message>
    <message>
        <source>Extension Debug Tree</source>
        <translation>Extension Debug Tree</translation>
    </message>
    <message>
        <source>Server State</source>
        <translation>Server State</translation>
    </message>
    <message>
        <source>Extensions</source>
        <translation>Extensions</translation>
    </message>
    <message>
        <source>Configure</source>
        <translation>Configure</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Visualization</source>
        <translation>Visualization</translation>
    </message>
    <message>
        <source>Targets/Tracker</source>
        <translation>Targets/Tracker</translation>
    </message>
    <message>
        <source>View</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Info</source>
        <translation>Info</translation>
    </message>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>%1 is already running...</source>
        <translation>%1 is already running...</translation>
    </message>
    <message>
        <source>%1 not running.</source>
        <translation>%1 not running.</translation>
    </message>
    <message>
        <source>%1 State: Creation failed.</source>
        <translation>%1 State: Creation failed.</translation>
    </message>
    <message>
        <source>%1 State: Couldn&apos;t start.</source>
        <translation>%1 State: Couldn&apos;t start.</translation>
    </message>
    <message>
        <source>%1 State: Usb Session couldn&apos;t be started.</source>
        <translation>%1 State: Usb Session couldn&apos;t be started.</translation>
    </message>
    <message>
        <source>%1 State: Running. Listening on</source>
        <translation>%1 State: Running. Listening on</translation>
    </message>
    <message>
        <source>%1 State: Stopped.</source>
        <translation>%1 State: Stopped.</translation>
    </message>
    <message>
        <source>Visualize %1</source>
        <translation>Visualize %1</translation>
    </message>
    <message>
        <source>Visualize %1 of %2</source>
        <translation>Visualize %1 of %2</translation>
    </message>
</context>
<context>
    <name>LogDockWidget</name>
    <message>
        <source>Clear</source>
        <translation>Clear</translation>
    </message>
</context>
<context>
    <name>ServerStateBar</name>
    <message>
        <source>Ip-Address: </source>
        <translation>Ip-Address: </translation>
    </message>
    <message>
        <source>Port: </source>
        <translation>Port: </translation>
    </message>
    <message>
        <source>Max. number of Clients: </source>
        <translation>Max. number of Clients: </translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Auto-Start?</source>
        <translation>Auto-Start?</translation>
    </message>
    <message>
        <source>Start Server</source>
        <translation>Start Server</translation>
    </message>
    <message>
        <source>Stop Server</source>
        <translation>Stop Server</translation>
    </message>
    <message>
        <source>Close all Visualizations</source>
        <translation>Close all Visualizations</translation>
    </message>
</context>
<context>
    <name>VisualizationWidget</name>
    <message>
        <source>Properties</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>Frame-Counter: </source>
        <translation>Frame-Counter: </translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>Step back</source>
        <translation>Step back</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation>Stopped</translation>
    </message>
    <message>
        <source>Step forward</source>
        <translation>Step forward</translation>
    </message>
    <message>
        <source>Speed: </source>
        <translation>Speed: </translation>
    </message>
    <message>
        <source> Frames/s</source>
        <translation> Frames/s</translation>
    </message>
    <message>
        <source>Step: </source>
        <translation>Step: </translation>
    </message>
    <message>
        <source> Frames</source>
        <translation> Frames</translation>
    </message>
    <message>
        <source>Collect Frames for Map-Adjustment</source>
        <translation>Collect Frames for Map-Adjustment</translation>
    </message>
    <message>
        <source>Discard Transformation</source>
        <translation>Discard Transformation</translation>
    </message>
    <message>
        <source>Apply Transformation</source>
        <translation>Apply Transformation</translation>
    </message>
    <message>
        <source>Detach</source>
        <translation>Detach</translation>
    </message>
    <message>
        <source>Attach</source>
        <translation>Attach</translation>
    </message>
    <message>
        <source>Maximize</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>Camera View of </source>
        <translation>Camera View of </translation>
    </message>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation>Channel %1</translation>
    </message>
</context>
</TS>
