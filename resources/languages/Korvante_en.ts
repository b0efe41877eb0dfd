<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutDialog</name>
    <message>
        <source>About</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Uses: </source>
        <translation>Uses: </translation>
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
    <name>BufferStateDockWidget</name>
    <message>
        <source>no</source>
        <translation>no</translation>
    </message>
    <message>
        <source>yes</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>Idle</source>
        <translation>Idle</translation>
    </message>
    <message>
        <source>Buffer-Size:</source>
        <translation>Buffer-Size:</translation>
    </message>
    <message>
        <source>Data-Available:</source>
        <translation>Data-Available:</translation>
    </message>
    <message>
        <source>Activity:</source>
        <translation>Activity:</translation>
    </message>
    <message>
        <source>Buffer is full. Frame Loss is possible.</source>
        <translation>Buffer is full. Frame Loss is possible.</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Warning:</source>
        <translation>Warning:</translation>
    </message>
    <message>
        <source>Active (unlimited)</source>
        <translation>Active (unlimited)</translation>
    </message>
    <message numerus="yes">
        <source>Active (%n packets)</source>
        <translation>
            <numerusform>Active (%n packet)</numerusform>
            <numerusform>Active (%n packets)</numerusform>
        </translation>
    </message>
    <message>
        <source>Frame Error(s) detected!</source>
        <translation>Frame Error(s) detected!</translation>
    </message>
</context>
<context>
    <name>DevicesDockWidget</name>
    <message>
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Connected Devices</source>
        <translation>Connected Devices</translation>
    </message>
    <message>
        <source>Speed: low (1.5 MBit/s)</source>
        <translation>Speed: low (1.5 MBit/s)</translation>
    </message>
    <message>
        <source>Speed: full (12 MBit/s)</source>
        <translation>Speed: full (12 MBit/s)</translation>
    </message>
    <message>
        <source>Speed: high (480 MBit/s)</source>
        <translation>Speed: high (480 MBit/s)</translation>
    </message>
    <message>
        <source>Speed: super (5 GBit/s)</source>
        <translation>Speed: super (5 GBit/s)</translation>
    </message>
    <message>
        <source>Speed: unknown</source>
        <translation>Speed: unknown</translation>
    </message>
    <message>
        <source>USB Cypress Version</source>
        <translation>USB Cypress Version</translation>
    </message>
    <message>
        <source>FPGA Version</source>
        <translation>FPGA Version</translation>
    </message>
    <message>
        <source>32 bit data mode? yes</source>
        <translation>32 bit data mode? yes</translation>
    </message>
    <message>
        <source>32 bit data mode? no</source>
        <translation>32 bit data mode? no</translation>
    </message>
    <message>
        <source>USB Cypress firmware update required</source>
        <translation>USB Cypress firmware update required</translation>
    </message>
    <message>
        <source>Device not recognized as SuperSpeed device!</source>
        <translation>Device not recognized as SuperSpeed device!</translation>
    </message>
    <message>
        <source>USB Access denied!</source>
        <translation>USB Access denied!</translation>
    </message>
    <message>
        <source>Update firmware</source>
        <translation>Update firmware</translation>
    </message>
</context>
<context>
    <name>ExtensionDialog</name>
    <message>
        <source>Configure Extension</source>
        <translation>Configure Extension</translation>
    </message>
    <message>
        <source>Find library</source>
        <translation>Find library</translation>
    </message>
    <message>
        <source>Extension: </source>
        <translation>Extension: </translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>Selection: </source>
        <translation>Selection: </translation>
    </message>
    <message>
        <source>Parameters (a;b;...): </source>
        <translation>Parameters (a;b;...): </translation>
    </message>
    <message>
        <source>Library (.so or .dll) required.</source>
        <translation>Library (.so or .dll) required.</translation>
    </message>
    <message>
        <source>File does not exist.</source>
        <translation>File does not exist.</translation>
    </message>
    <message>
        <source>At most 100 parameters are allowed.</source>
        <translation>At most 100 parameters are allowed.</translation>
    </message>
    <message>
        <source>Parameters</source>
        <translation>Parameters</translation>
    </message>
</context>
<context>
    <name>FlashDialog</name>
    <message>
        <source>Find hw.flash-File</source>
        <translation>Find hw.flash-File</translation>
    </message>
    <message>
        <source>Find sw.flash-File</source>
        <translation>Find sw.flash-File</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>Flash Device</source>
        <translation>Flash Device</translation>
    </message>
    <message>
        <source>No valid files selected.</source>
        <translation>No valid files selected.</translation>
    </message>
    <message>
        <source>Flashing device failed.</source>
        <translation>Flashing device failed.</translation>
    </message>
</context>
<context>
    <name>Gui</name>
    <message>
        <source>File %1 couldn't be opened.</source>
        <translation>File %1 couldn't be opened.</translation>
    </message>
    <message>
        <source>File %1 couldn't be opened: %2</source>
        <translation>File %1 couldn't be opened: %2</translation>
    </message>
    <message>
        <source>bytes</source>
        <translation>bytes</translation>
    </message>
    <message>
        <source>it holds %1.</source>
        <translation>it holds %1.</translation>
    </message>
    <message>
        <source>it is not an HDF5 file.</source>
        <translation>it is not an HDF5 file.</translation>
    </message>
    <message>
        <source>it ends at %1 where its superblock says %2.</source>
        <translation>it ends at %1 where its superblock says %2.</translation>
    </message>
    <message>
        <source>it holds an attribute value larger than a recording may: %1.</source>
        <translation>it holds an attribute value larger than a recording may: %1.</translation>
    </message>
    <message>
        <source>it holds more attribute values than a recording may: %1.</source>
        <translation>it holds more attribute values than a recording may: %1.</translation>
    </message>
    <message>
        <source>it holds an attribute value larger than a recording may: %1 (the attribute &quot;%2&quot;).</source>
        <translation>it holds an attribute value larger than a recording may: %1 (the attribute &quot;%2&quot;).</translation>
    </message>
    <message>
        <source>it holds an attribute whose name and datatype take more than a recording&apos;s may: %1 (the attribute &quot;%2&quot;).</source>
        <translation>it holds an attribute whose name and datatype take more than a recording&apos;s may: %1 (the attribute &quot;%2&quot;).</translation>
    </message>
    <message>
        <source>it holds an attribute whose name and datatype take more than a recording&apos;s may: %1.</source>
        <translation>it holds an attribute whose name and datatype take more than a recording&apos;s may: %1.</translation>
    </message>
    <message>
        <source>its attribute names and datatypes take more than a recording&apos;s may: %1.</source>
        <translation>its attribute names and datatypes take more than a recording&apos;s may: %1.</translation>
    </message>
    <message>
        <source>it holds more links in one group than a recording may: %1.</source>
        <translation>it holds more links in one group than a recording may: %1.</translation>
    </message>
    <message>
        <source>it holds more attributes on one object than a recording may: %1.</source>
        <translation>it holds more attributes on one object than a recording may: %1.</translation>
    </message>
    <message>
        <source>it holds more objects than a recording may: %1.</source>
        <translation>it holds more objects than a recording may: %1.</translation>
    </message>
    <message>
        <source>its structures take more room than a recording's may: %1.</source>
        <translation>its structures take more room than a recording's may: %1.</translation>
    </message>
    <message>
        <source>the HDF5 library failed on it.</source>
        <translation>the HDF5 library failed on it.</translation>
    </message>
    <message>
        <source>the HDF5 library took more than %1 s of processor time on it.</source>
        <translation>the HDF5 library took more than %1 s of processor time on it.</translation>
    </message>
    <message>
        <source>its check took longer than %1 s; it is checked again at its next open.</source>
        <translation>its check took longer than %1 s; it is checked again at its next open.</translation>
    </message>
    <message>
        <source>its check was interrupted; it is checked again at its next open.</source>
        <translation>its check was interrupted; it is checked again at its next open.</translation>
    </message>
    <message>
        <source>it could not be checked: korvante-hdfcheck did not start.</source>
        <translation>it could not be checked: korvante-hdfcheck did not start.</translation>
    </message>
    <message>
        <source>this program ran short of memory or file descriptors for it; try again later.</source>
        <translation>this program ran short of memory or file descriptors for it; try again later.</translation>
    </message>
    <message>
        <source>the work on it ended in an error this program does not expect; try again.</source>
        <translation>the work on it ended in an error this program does not expect; try again.</translation>
    </message>
    <message>
        <source>the recordings open now take all of the %1 MiB kept for checked recordings; try again once one of them is closed.</source>
        <translation>the recordings open now take all of the %1 MiB kept for checked recordings; try again once one of them is closed.</translation>
    </message>
    <message>
        <source>it changed while it was checked; try again.</source>
        <translation>it changed while it was checked; try again.</translation>
    </message>
    <message>
        <source>the HDF5 library could not read it.</source>
        <translation>the HDF5 library could not read it.</translation>
    </message>
    <message>
        <source>its data lives outside the file.</source>
        <translation>its data lives outside the file.</translation>
    </message>
    <message>
        <source>Manage Properties</source>
        <translation>Manage Properties</translation>
    </message>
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
        <source>English</source>
        <comment>the name of this file&apos;s language, in itself</comment>
        <translation>English</translation>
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
        <source>Using DataPort-Range:</source>
        <translation>Using DataPort-Range:</translation>
    </message>
    <message>
        <source>Visualize %1</source>
        <translation>Visualize %1</translation>
    </message>
    <message>
        <source>Visualize %1 of %2</source>
        <translation>Visualize %1 of %2</translation>
    </message>
    <message>
        <source>Korvante could not be started.</source>
        <translation>Korvante could not be started.</translation>
    </message>
    <message>
        <source>Usb Session could not be started.</source>
        <translation>Usb Session could not be started.</translation>
    </message>
    <message>
        <source>Visualization failed.</source>
        <translation>Visualization failed.</translation>
    </message>
    <message>
        <source>Visualization failed: File not valid.</source>
        <translation>Visualization failed: File not valid.</translation>
    </message>
    <message>
        <source>Visualization failed: %1</source>
        <translation>Visualization failed: %1</translation>
    </message>
    <message>
        <source>Visualization failed: Extension Parameters not found.</source>
        <translation>Visualization failed: Extension Parameters not found.</translation>
    </message>
    <message>
        <source>a read of it failed (%1).</source>
        <translation>a read of it failed (%1).</translation>
    </message>
    <message>
        <source>Progress of updating the firmware of %1</source>
        <translation>Progress of updating the firmware of %1</translation>
    </message>
    <message>
        <source>Creating file %1</source>
        <translation>Creating file %1</translation>
    </message>
    <message>
        <source>%1 was successfully updated.</source>
        <translation>%1 was successfully updated.</translation>
    </message>
    <message>
        <source>Updating %1 failed.</source>
        <translation>Updating %1 failed.</translation>
    </message>
    <message>
        <source>HDF-File %1 was successfully updated.</source>
        <translation>HDF-File %1 was successfully updated.</translation>
    </message>
    <message>
        <source>Updating HDF-file %1 failed.</source>
        <translation>Updating HDF-file %1 failed.</translation>
    </message>
    <message>
        <source>Updating HDF-file %1 failed: %2</source>
        <translation>Updating HDF-file %1 failed: %2</translation>
    </message>
    <message>
        <source>It took %1min %2s.</source>
        <translation>It took %1min %2s.</translation>
    </message>
    <message>
        <source>Opening of device failed.</source>
        <translation>Opening of device failed.</translation>
    </message>
    <message>
        <source>Parsing SRec-File failed.</source>
        <translation>Parsing SRec-File failed.</translation>
    </message>
    <message>
        <source>Setting programming mode failed.</source>
        <translation>Setting programming mode failed.</translation>
    </message>
    <message>
        <source>Erasing flash failed.</source>
        <translation>Erasing flash failed.</translation>
    </message>
    <message>
        <source>Programming flash failed.</source>
        <translation>Programming flash failed.</translation>
    </message>
    <message>
        <source>a part of it couldn&apos;t be read; the Server Log says which.</source>
        <translation>a part of it couldn&apos;t be read; the Server Log says which.</translation>
    </message>
    <message>
        <source>the new recording did not take all of it.</source>
        <translation>the new recording did not take all of it.</translation>
    </message>
    <message>
        <source>a part of it ended before the frames it names; the Server Log says which.</source>
        <translation>a part of it ended before the frames it names; the Server Log says which.</translation>
    </message>
    <message>
        <source>another program holds a lock on it.</source>
        <translation>another program holds a lock on it.</translation>
    </message>
    <message>
        <source>%1 is a link of user %2, reached through %3, a folder users other than the server&apos;s may change; from such a folder on, the server follows only links of its own user or root.</source>
        <translation>%1 is a link of user %2, reached through %3, a folder users other than the server&apos;s may change; from such a folder on, the server follows only links of its own user or root.</translation>
    </message>
    <message>
        <source>it holds an object header block larger than a recording&apos;s may: %1.</source>
        <translation>it holds an object header block larger than a recording&apos;s may: %1.</translation>
    </message>
    <message>
        <source>%1 is text of variable length; a recording holds it as an array of 1-byte integers, one per character.</source>
        <translation>%1 is text of variable length; a recording holds it as an array of 1-byte integers, one per character.</translation>
    </message>
    <message>
        <source>%1 is of another type; a recording holds it as an array of 1-byte integers, one per character.</source>
        <translation>%1 is of another type; a recording holds it as an array of 1-byte integers, one per character.</translation>
    </message>
    <message>
        <source>%1 is fixed-length text; a recording holds it as an array of 1-byte integers, one per character.</source>
        <translation>%1 is fixed-length text; a recording holds it as an array of 1-byte integers, one per character.</translation>
    </message>
    <message>
        <source>%1 holds &quot;%2&quot;; a recording holds the version text &quot;%3&quot;.</source>
        <translation>%1 holds &quot;%2&quot;; a recording holds the version text &quot;%3&quot;.</translation>
    </message>
    <message>
        <source>it holds no %1, and its channels are rows; a recording holds the version text &quot;%2&quot;.</source>
        <translation>it holds no %1, and its channels are rows; a recording holds the version text &quot;%2&quot;.</translation>
    </message>
    <message>
        <source>it holds no %1; a recording holds it as an array of one int32 of at least 1.</source>
        <translation>it holds no %1; a recording holds it as an array of one int32 of at least 1.</translation>
    </message>
    <message>
        <source>%1 is not an array of one int32; a recording holds it as an array of one int32 of at least 1.</source>
        <translation>%1 is not an array of one int32; a recording holds it as an array of one int32 of at least 1.</translation>
    </message>
    <message>
        <source>%1 holds %2; a recording holds it as an array of one int32 of at least 1.</source>
        <translation>%1 holds %2; a recording holds it as an array of one int32 of at least 1.</translation>
    </message>
    <message>
        <source>its N, NrChn and Mult give frames of more than 4 GiB; a recording&apos;s frames take at most 4 GiB.</source>
        <translation>its N, NrChn and Mult give frames of more than 4 GiB; a recording&apos;s frames take at most 4 GiB.</translation>
    </message>
    <message>
        <source>%1 holds %2, more than the samples of its result; a recording splits a result into rows of at least one sample.</source>
        <translation>%1 holds %2, more than the samples of its result; a recording splits a result into rows of at least one sample.</translation>
    </message>
    <message>
        <source>%1 holds %2; a recording holds its channels as int16.</source>
        <translation>%1 holds %2; a recording holds its channels as int16.</translation>
    </message>
    <message>
        <source>%1 holds %2; a recording holds its stored results as int16.</source>
        <translation>%1 holds %2; a recording holds its stored results as int16.</translation>
    </message>
    <message>
        <source>%1 holds %2; a recording holds its timestamps as uint64.</source>
        <translation>%1 holds %2; a recording holds its timestamps as uint64.</translation>
    </message>
    <message>
        <source>%1 holds %2; a recording holds its channels as plain int16, without flag bits set.</source>
        <translation>%1 holds %2; a recording holds its channels as plain int16, without flag bits set.</translation>
    </message>
    <message>
        <source>%1 holds %2; a recording holds its stored results as plain int16, without flag bits set.</source>
        <translation>%1 holds %2; a recording holds its stored results as plain int16, without flag bits set.</translation>
    </message>
    <message>
        <source>%1 holds %2; a recording holds its timestamps as plain uint64, without flag bits set.</source>
        <translation>%1 holds %2; a recording holds its timestamps as plain uint64, without flag bits set.</translation>
    </message>
    <message>
        <source>it holds no %1; a recording holds a dataset for each of its NrChn channels.</source>
        <translation>it holds no %1; a recording holds a dataset for each of its NrChn channels.</translation>
    </message>
    <message>
        <source>%1 does not hold rows of %2 values, as a recording holds it there.</source>
        <translation>%1 does not hold rows of %2 values, as a recording holds it there.</translation>
    </message>
    <message>
        <source>%1 holds other rows than Chn1; a recording&apos;s channels hold the same rows.</source>
        <translation>%1 holds other rows than Chn1; a recording&apos;s channels hold the same rows.</translation>
    </message>
    <message>
        <source>%1 holds fewer rows than one frame of %2 chirps; a recording holds whole frames.</source>
        <translation>%1 holds fewer rows than one frame of %2 chirps; a recording holds whole frames.</translation>
    </message>
    <message>
        <source>%1 holds fewer rows than the first dataset of its result; a recording holds the same rows in each.</source>
        <translation>%1 holds fewer rows than the first dataset of its result; a recording holds the same rows in each.</translation>
    </message>
    <message>
        <source>%1 does not store its first rows; a recording stores the rows it declares.</source>
        <translation>%1 does not store its first rows; a recording stores the rows it declares.</translation>
    </message>
    <message>
        <source>%1 is not stored in chunks.</source>
        <translation>%1 is not stored in chunks.</translation>
    </message>
    <message>
        <source>%1 is not stored in chunks of whole rows.</source>
        <translation>%1 is not stored in chunks of whole rows.</translation>
    </message>
    <message>
        <source>%1 is stored in chunks of more than 4 frames and 1 MiB.</source>
        <translation>%1 is stored in chunks of more than 4 frames and 1 MiB.</translation>
    </message>
    <message>
        <source>it is not a regular file.</source>
        <translation>it is not a regular file.</translation>
    </message>
    <message>
        <source>%1 has a datatype that is of version 4, which HDF5 1.12 and newer write with libver=&apos;latest&apos; and the HDF5 library of this program cannot read.</source>
        <translation>%1 has a datatype that is of version 4, which HDF5 1.12 and newer write with libver=&apos;latest&apos; and the HDF5 library of this program cannot read.</translation>
    </message>
    <message>
        <source>its data needs the HDF5 filter %1, which this build does not have.</source>
        <translation>its data needs the HDF5 filter %1, which this build does not have.</translation>
    </message>
    <message>
        <source>its dataset %1 holds %2.</source>
        <translation>its dataset %1 holds %2.</translation>
    </message>
    <message>
        <source>its dataset %1 has a header that no writer of recordings writes.</source>
        <translation>its dataset %1 has a header that no writer of recordings writes.</translation>
    </message>
    <message>
        <source>its dataset %1 is not a table of timestamps.</source>
        <translation>its dataset %1 is not a table of timestamps.</translation>
    </message>
    <message>
        <source>its attributes %1_Rows, _Cols, _Channels and _Type give no image a recording holds.</source>
        <translation>its attributes %1_Rows, _Cols, _Channels and _Type give no image a recording holds.</translation>
    </message>
    <message>
        <source>its dataset %1 does not hold images of its attributes&apos; size.</source>
        <translation>its dataset %1 does not hold images of its attributes&apos; size.</translation>
    </message>
    <message>
        <source>its dataset %1 holds %2; a recording holds its images as uint%3.</source>
        <translation>its dataset %1 holds %2; a recording holds its images as uint%3.</translation>
    </message>
    <message>
        <source>its dataset %1 holds %2; a recording holds its images as plain uint%3, without flag bits set.</source>
        <translation>its dataset %1 holds %2; a recording holds its images as plain uint%3, without flag bits set.</translation>
    </message>
    <message>
        <source>its time table %1 is missing.</source>
        <translation>its time table %1 is missing.</translation>
    </message>
    <message>
        <source>its time table %1 is not one timestamp an image.</source>
        <translation>its time table %1 is not one timestamp an image.</translation>
    </message>
    <message>
        <source>File %1 holds no stored results.</source>
        <translation>File %1 holds no stored results.</translation>
    </message>
    <message>
        <source>File %1 holds no stored %2 results.</source>
        <translation>File %1 holds no stored %2 results.</translation>
    </message>
    <message>
        <source>File %1 holds no raw data.</source>
        <translation>File %1 holds no raw data.</translation>
    </message>
    <message>
        <source>File %1 is still being written.</source>
        <translation>File %1 is still being written.</translation>
    </message>
    <message>
        <source>File %1 is being edited.</source>
        <translation>File %1 is being edited.</translation>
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
    <name>OptrisAddDialog</name>
    <message>
        <source>Serialnumber: </source>
        <translation>Serialnumber: </translation>
    </message>
    <message>
        <source>Config-File: </source>
        <translation>Config-File: </translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>Add Optris Camera</source>
        <translation>Add Optris Camera</translation>
    </message>
    <message>
        <source>Find config-file</source>
        <translation>Find config-file</translation>
    </message>
</context>
<context>
    <name>OptrisChangeDialog</name>
    <message>
        <source>Change Settings of %1</source>
        <translation>Change Settings of %1</translation>
    </message>
</context>
<context>
    <name>OptrisColourRows</name>
    <message>
        <source>Coloring Palette:</source>
        <translation>Coloring Palette:</translation>
    </message>
    <message>
        <source>Palette Scaling Method:</source>
        <translation>Palette Scaling Method:</translation>
    </message>
    <message>
        <source>Emissivity</source>
        <translation>Emissivity</translation>
    </message>
    <message>
        <source>Transmissivity</source>
        <translation>Transmissivity</translation>
    </message>
    <message>
        <source>Store Raw Data?</source>
        <translation>Store Raw Data?</translation>
    </message>
    <message>
        <source>AlarmRed</source>
        <translation>AlarmRed</translation>
    </message>
    <message>
        <source>AlarmBlue</source>
        <translation>AlarmBlue</translation>
    </message>
    <message>
        <source>AlarmBlueHi</source>
        <translation>AlarmBlueHi</translation>
    </message>
    <message>
        <source>AlarmGreen</source>
        <translation>AlarmGreen</translation>
    </message>
    <message>
        <source>GrayBW</source>
        <translation>GrayBW</translation>
    </message>
    <message>
        <source>GrayWB</source>
        <translation>GrayWB</translation>
    </message>
    <message>
        <source>Iron</source>
        <translation>Iron</translation>
    </message>
    <message>
        <source>IronHi</source>
        <translation>IronHi</translation>
    </message>
    <message>
        <source>Medical</source>
        <translation>Medical</translation>
    </message>
    <message>
        <source>Rainbow</source>
        <translation>Rainbow</translation>
    </message>
    <message>
        <source>RainbowHi</source>
        <translation>RainbowHi</translation>
    </message>
    <message>
        <source>Manual</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>MinMax</source>
        <translation>MinMax</translation>
    </message>
    <message>
        <source>Sigma1</source>
        <translation>Sigma1</translation>
    </message>
    <message>
        <source>Sigma3</source>
        <translation>Sigma3</translation>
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
    <name>VideoDockWidget</name>
    <message>
        <source>Camera Options</source>
        <translation>Camera Options</translation>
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
        <translation>Type</translation>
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
        <translation>The Hdf-Name may not contain &quot;/&quot; or control characters.</translation>
    </message>
    <message>
        <source>Width and Height must be whole numbers from 1 to %1.</source>
        <translation>Width and Height must be whole numbers from 1 to %1.</translation>
    </message>
    <message>
        <source>Change Settings</source>
        <translation>Change Settings</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Confirm removal</source>
        <translation>Confirm removal</translation>
    </message>
    <message>
        <source>Do you really want to remove %1?</source>
        <translation>Do you really want to remove %1?</translation>
    </message>
    <message>
        <source>Visualize Video</source>
        <translation>Visualize Video</translation>
    </message>
    <message>
        <source>Log Video</source>
        <translation>Log Video</translation>
    </message>
    <message>
        <source>Add Video to Hdf-File</source>
        <translation>Add Video to Hdf-File</translation>
    </message>
    <message>
        <source>Add Video to DataPort</source>
        <translation>Add Video to DataPort</translation>
    </message>
    <message>
        <source>Selected Cameras:</source>
        <translation>Selected Cameras:</translation>
    </message>
    <message>
        <source>Remove selected camera</source>
        <translation>Remove selected camera</translation>
    </message>
    <message>
        <source>Available Cameras:</source>
        <translation>Available Cameras:</translation>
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
        <translation>Height:</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Width:</translation>
    </message>
    <message>
        <source>Add selected camera</source>
        <translation>Add selected camera</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>Add Optris camera</source>
        <translation>Add Optris camera</translation>
    </message>
</context>
<context>
    <name>FileBrowserDockWidget</name>
    <message>
        <source>File Browser</source>
        <translation>File Browser</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Path:</translation>
    </message>
    <message>
        <source>Add Timestamp to Filename</source>
        <translation>Add Timestamp to Filename</translation>
    </message>
    <message>
        <source>Log DataPort to File</source>
        <translation>Log DataPort to File</translation>
    </message>
    <message>
        <source>Log-Filename</source>
        <translation>Log-Filename</translation>
    </message>
    <message>
        <source>%1 cannot be the recording folder.</source>
        <translation>%1 cannot be the recording folder.</translation>
    </message>
    <message>
        <source>The log file name must be a plain file name, without &quot;/&quot;, &quot;\&quot; or control characters.</source>
        <translation>The log file name must be a plain file name, without &quot;/&quot;, &quot;\&quot; or control characters.</translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation>The folder %1 does not exist.</translation>
    </message>
    <message>
        <source>Create Directory</source>
        <translation>Create Directory</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Update File Version</source>
        <translation>Update File Version</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Show Properties</source>
        <translation>Show Properties</translation>
    </message>
    <message>
        <source>Manage Properties</source>
        <translation>Manage Properties</translation>
    </message>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Visualize</source>
        <translation>Visualize</translation>
    </message>
    <message>
        <source>%1 is in use and cannot be changed now.</source>
        <translation>%1 is in use and cannot be changed now.</translation>
    </message>
    <message>
        <source>%1 cannot be changed now: %2</source>
        <translation>%1 cannot be changed now: %2</translation>
    </message>
    <message>
        <source>Rename File</source>
        <translation>Rename File</translation>
    </message>
    <message>
        <source>Rename Directory</source>
        <translation>Rename Directory</translation>
    </message>
    <message>
        <source>New name: </source>
        <translation>New name: </translation>
    </message>
    <message>
        <source>%1 is not a plain name in this folder.</source>
        <translation>%1 is not a plain name in this folder.</translation>
    </message>
    <message>
        <source>File already exists.</source>
        <translation>File already exists.</translation>
    </message>
    <message>
        <source>Directory already exists.</source>
        <translation>Directory already exists.</translation>
    </message>
    <message>
        <source>Renaming failed.</source>
        <translation>Renaming failed.</translation>
    </message>
    <message>
        <source>Delete File</source>
        <translation>Delete File</translation>
    </message>
    <message>
        <source>Do you really want to delete %1?</source>
        <translation>Do you really want to delete %1?</translation>
    </message>
    <message>
        <source>Delete failed.</source>
        <translation>Delete failed.</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>A plot window shows %1: its properties can be changed once it is closed.</source>
        <translation>A plot window shows %1: its properties can be changed once it is closed.</translation>
    </message>
    <message>
        <source>A plot window shows %1 already.</source>
        <translation>A plot window shows %1 already.</translation>
    </message>
    <message>
        <source>%1 cannot be read: %2</source>
        <translation>%1 cannot be read: %2</translation>
    </message>
    <message>
        <source>%1 cannot be converted: %2</source>
        <translation>%1 cannot be converted: %2</translation>
    </message>
    <message>
        <source>%1 is in use and cannot be changed now: it is being written.</source>
        <translation>%1 is in use and cannot be changed now: it is being written.</translation>
    </message>
    <message>
        <source>%1 is in use and cannot be changed now: a client&apos;s replay holds it.</source>
        <translation>%1 is in use and cannot be changed now: a client&apos;s replay holds it.</translation>
    </message>
    <message>
        <source>%1 is in use and cannot be changed now: a plot window shows it.</source>
        <translation>%1 is in use and cannot be changed now: a plot window shows it.</translation>
    </message>
    <message>
        <source>%1 is in use and cannot be changed now: a client&apos;s replay holds it, and a plot window shows it.</source>
        <translation>%1 is in use and cannot be changed now: a client&apos;s replay holds it, and a plot window shows it.</translation>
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
    <message>
        <source>File-Info:</source>
        <translation>File-Info:</translation>
    </message>
    <message>
        <source>Buffer-Info:</source>
        <translation>Buffer-Info:</translation>
    </message>
    <message numerus="yes">
        <source>%1 (%n values)</source>
        <translation>
            <numerusform>%1 (%n value)</numerusform>
            <numerusform>%1 (%n values)</numerusform>
        </translation>
    </message>
    <message>
        <source>(a value this program cannot show)</source>
        <translation>(a value this program cannot show)</translation>
    </message>
</context>
<context>
    <name>HdfCompParameterDialog</name>
    <message>
        <source>Manage Computation Parameters</source>
        <translation>Manage Computation Parameters</translation>
    </message>
    <message>
        <source>Save replaces such a value only where you change its line.</source>
        <translation>Save replaces such a value only where you change its line.</translation>
    </message>
    <message>
        <source>Saving the parameters failed.</source>
        <translation>Saving the parameters failed.</translation>
    </message>
    <message>
        <source>Saving the parameters failed: %1</source>
        <translation>Saving the parameters failed: %1</translation>
    </message>
    <message>
        <source>Still to be written: %1</source>
        <translation>Still to be written: %1</translation>
    </message>
    <message>
        <source>Saving the parameters …</source>
        <translation>Saving the parameters …</translation>
    </message>
</context>
<context>
    <name>HdfParameterNotes</name>
    <message>
        <source>%1 is a scalar, not the 1-element array a recording holds</source>
        <translation>%1 is a scalar, not the 1-element array a recording holds</translation>
    </message>
    <message>
        <source>%1 is a scalar, not the array a recording holds</source>
        <translation>%1 is a scalar, not the array a recording holds</translation>
    </message>
    <message>
        <source>%1 (stored: %2)</source>
        <translation>%1 (stored: %2)</translation>
    </message>
    <message>
        <source>%1 is %2, where a recording holds %3</source>
        <translation>%1 is %2, where a recording holds %3</translation>
    </message>
    <message>
        <source>%1 holds 64-bit integers that look like whole numbers (%2); a recording takes them as the bits of doubles, %2 as %3.</source>
        <translation>%1 holds 64-bit integers that look like whole numbers (%2); a recording takes them as the bits of doubles, %2 as %3.</translation>
    </message>
    <message>
        <source>an array of %1 dimensions</source>
        <translation>an array of %1 dimensions</translation>
    </message>
    <message>
        <source>without a value</source>
        <translation>without a value</translation>
    </message>
    <message>
        <source>a 32-bit integer</source>
        <translation>a 32-bit integer</translation>
    </message>
    <message>
        <source>an array of 32-bit integers</source>
        <translation>an array of 32-bit integers</translation>
    </message>
    <message>
        <source>a 64-bit integer</source>
        <translation>a 64-bit integer</translation>
    </message>
    <message>
        <source>an array of 64-bit integers</source>
        <translation>an array of 64-bit integers</translation>
    </message>
    <message>
        <source>an unsigned 64-bit integer</source>
        <translation>an unsigned 64-bit integer</translation>
    </message>
    <message>
        <source>an array of unsigned 64-bit integers</source>
        <translation>an array of unsigned 64-bit integers</translation>
    </message>
    <message>
        <source>a double</source>
        <translation>a double</translation>
    </message>
    <message>
        <source>an array of doubles</source>
        <translation>an array of doubles</translation>
    </message>
    <message>
        <source>a text</source>
        <translation>a text</translation>
    </message>
    <message>
        <source>of a type a recording does not hold</source>
        <translation>of a type a recording does not hold</translation>
    </message>
    <message>
        <source>one 32-bit integer</source>
        <translation>one 32-bit integer</translation>
    </message>
    <message>
        <source>one double</source>
        <translation>one double</translation>
    </message>
    <message>
        <source>doubles as the bits of 64-bit integers</source>
        <translation>doubles as the bits of 64-bit integers</translation>
    </message>
    <message>
        <source>%1; the default %2 is used.</source>
        <translation>%1; the default %2 is used.</translation>
    </message>
    <message>
        <source>%1; it counts as absent.</source>
        <translation>%1; it counts as absent.</translation>
    </message>
    <message>
        <source>a whole number of type %1</source>
        <translation>a whole number of type %1</translation>
    </message>
    <message>
        <source>an array of whole numbers of type %1</source>
        <translation>an array of whole numbers of type %1</translation>
    </message>
    <message>
        <source>%1 breaks its level&apos;s rule (%2)</source>
        <translation>%1 breaks its level&apos;s rule (%2)</translation>
    </message>
    <message>
        <source>%1; every replay of its level refuses it.</source>
        <translation>%1; every replay of its level refuses it.</translation>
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
        <translation>Type:</translation>
    </message>
    <message>
        <source>Value (delimiter is &apos;;&apos;):</source>
        <translation>Value (delimiter is &apos;;&apos;):</translation>
    </message>
    <message>
        <source>Manage File Attributes</source>
        <translation>Manage File Attributes</translation>
    </message>
    <message>
        <source>Writing the attributes failed.</source>
        <translation>Writing the attributes failed.</translation>
    </message>
    <message>
        <source>Writing the attributes failed: %1</source>
        <translation>Writing the attributes failed: %1</translation>
    </message>
    <message>
        <source>Still to be written: %1</source>
        <translation>Still to be written: %1</translation>
    </message>
    <message>
        <source>Please select a valid type</source>
        <translation>Please select a valid type</translation>
    </message>
    <message>
        <source>Please enter a name.</source>
        <translation>Please enter a name.</translation>
    </message>
    <message>
        <source>Parameter already exists. Please enter a new name.</source>
        <translation>Parameter already exists. Please enter a new name.</translation>
    </message>
    <message>
        <source>Parameter successfully updated.</source>
        <translation>Parameter successfully updated.</translation>
    </message>
    <message>
        <source>Parameter successfully created.</source>
        <translation>Parameter successfully created.</translation>
    </message>
    <message>
        <source>Add New Parameter</source>
        <translation>Add New Parameter</translation>
    </message>
    <message>
        <source>(a value this program cannot show)</source>
        <translation>(a value this program cannot show)</translation>
    </message>
    <message>
        <source>Writing the attributes …</source>
        <translation>Writing the attributes …</translation>
    </message>
</context>
<context>
    <name>TypedValue</name>
    <message>
        <source>any text</source>
        <translation>any text</translation>
    </message>
    <message>
        <source>values separated by &quot;;&quot;, each %1</source>
        <translation>values separated by &quot;;&quot;, each %1</translation>
    </message>
    <message>
        <source>%1: every replay would refuse it.</source>
        <translation>%1: every replay would refuse it.</translation>
    </message>
    <message>
        <source>%1: every replay would take its default %2 instead.</source>
        <translation>%1: every replay would take its default %2 instead.</translation>
    </message>
</context>
<context>
    <name>HdfPropertyWriter</name>
    <message>
        <source>Recording is open and cannot be changed.</source>
        <translation>Recording is open and cannot be changed.</translation>
    </message>
    <message>
        <source>Recording is open and cannot be changed: a client&apos;s replay holds it.</source>
        <translation>Recording is open and cannot be changed: a client&apos;s replay holds it.</translation>
    </message>
    <message>
        <source>Recording is open and cannot be changed: a plot window shows it.</source>
        <translation>Recording is open and cannot be changed: a plot window shows it.</translation>
    </message>
    <message>
        <source>Recording is open and cannot be changed: a client&apos;s replay holds it, and a plot window shows it.</source>
        <translation>Recording is open and cannot be changed: a client&apos;s replay holds it, and a plot window shows it.</translation>
    </message>
    <message>
        <source>Recording is open and cannot be changed: it is being written.</source>
        <translation>Recording is open and cannot be changed: it is being written.</translation>
    </message>
    <message>
        <source>File couldn&apos;t be opened.</source>
        <translation>File couldn&apos;t be opened.</translation>
    </message>
    <message>
        <source>The parameters couldn&apos;t be written.</source>
        <translation>The parameters couldn&apos;t be written.</translation>
    </message>
    <message>
        <source>Recording cannot be changed: another program holds a lock on it.</source>
        <translation>Recording cannot be changed: another program holds a lock on it.</translation>
    </message>
    <message>
        <source>File couldn&apos;t be opened: %1</source>
        <translation>File couldn&apos;t be opened: %1</translation>
    </message>
    <message>
        <source>The parameters couldn&apos;t be written: %1</source>
        <translation>The parameters couldn&apos;t be written: %1</translation>
    </message>
    <message>
        <source>The edited recording couldn&apos;t be checked: %1</source>
        <translation>The edited recording couldn&apos;t be checked: %1</translation>
    </message>
    <message>
        <source>The recording would be one the server refuses: %1</source>
        <translation>The recording would be one the server refuses: %1</translation>
    </message>
    <message>
        <source>%1 is in the way.</source>
        <translation>%1 is in the way.</translation>
    </message>
    <message>
        <source>no journal can be kept beside it.</source>
        <translation>no journal can be kept beside it.</translation>
    </message>
    <message>
        <source>The recording would hold an attribute value larger than its header can take: %1 bytes.</source>
        <translation>The recording would hold an attribute value larger than its header can take: %1 bytes.</translation>
    </message>
    <message>
        <source>The edit needs the recording&apos;s records of free space, which this program does not check (HDF5&apos;s newest format keeps them for many attributes): values can be changed in place, but attributes cannot be added, removed or resized.</source>
        <translation>The edit needs the recording&apos;s records of free space, which this program does not check (HDF5&apos;s newest format keeps them for many attributes): values can be changed in place, but attributes cannot be added, removed or resized.</translation>
    </message>
    <message>
        <source>Recording cannot be changed: its file system cannot lock files.</source>
        <translation>Recording cannot be changed: its file system cannot lock files.</translation>
    </message>
    <message>
        <source>the recording changed while it was edited; try again.</source>
        <translation>the recording changed while it was edited; try again.</translation>
    </message>
    <message>
        <source>the recording has more than one name (a hard link), and only a recording of one name is edited.</source>
        <translation>the recording has more than one name (a hard link), and only a recording of one name is edited.</translation>
    </message>
    <message>
        <source>the save does not hold the recording&apos;s lock.</source>
        <translation>the save does not hold the recording&apos;s lock.</translation>
    </message>
    <message>
        <source>its folder could not be found.</source>
        <translation>its folder could not be found.</translation>
    </message>
    <message>
        <source>it was moved or removed while it was opened; try again.</source>
        <translation>it was moved or removed while it was opened; try again.</translation>
    </message>
    <message>
        <source>%1 is in the way: it is not a regular file.</source>
        <translation>%1 is in the way: it is not a regular file.</translation>
    </message>
    <message>
        <source>%1 is in the way: it has a second name outside its folder; once that name is removed, the next open settles it.</source>
        <translation>%1 is in the way: it has a second name outside its folder; once that name is removed, the next open settles it.</translation>
    </message>
    <message>
        <source>%1 is in the way: it has a second name, %2; once that name is removed, the next open settles it.</source>
        <translation>%1 is in the way: it has a second name, %2; once that name is removed, the next open settles it.</translation>
    </message>
    <message>
        <source>%1 is in the way: it belongs to user %2, not to the recording&apos;s owner; only an open of the recording by that user settles it, or that user removes it.</source>
        <translation>%1 is in the way: it belongs to user %2, not to the recording&apos;s owner; only an open of the recording by that user settles it, or that user removes it.</translation>
    </message>
    <message>
        <source>%1 is in the way: it belongs to user %2, not to the recording&apos;s owner, and in this sticky folder only that user may remove it.</source>
        <translation>%1 is in the way: it belongs to user %2, not to the recording&apos;s owner, and in this sticky folder only that user may remove it.</translation>
    </message>
    <message>
        <source>%1 is in the way: users other than its owner may read or write it.</source>
        <translation>%1 is in the way: users other than its owner may read or write it.</translation>
    </message>
    <message>
        <source>%1 could not be read: %2.</source>
        <translation>%1 could not be read: %2.</translation>
    </message>
    <message>
        <source>%1 could not be looked at: %2.</source>
        <translation>%1 could not be looked at: %2.</translation>
    </message>
    <message>
        <source>%1 is a journal of another version (%2), which this program does not undo.</source>
        <translation>%1 is a journal of another version (%2), which this program does not undo.</translation>
    </message>
    <message>
        <source>%1 is damaged: its header does not fit its body.</source>
        <translation>%1 is damaged: its header does not fit its body.</translation>
    </message>
    <message>
        <source>%1 is damaged: its checksum does not hold.</source>
        <translation>%1 is damaged: its checksum does not hold.</translation>
    </message>
    <message>
        <source>%1 is damaged: it does not hold what a journal holds.</source>
        <translation>%1 is damaged: it does not hold what a journal holds.</translation>
    </message>
    <message>
        <source>it could not be read to judge %1: %2.</source>
        <translation>it could not be read to judge %1: %2.</translation>
    </message>
    <message>
        <source>it could not be opened to undo %1: %2.</source>
        <translation>it could not be opened to undo %1: %2.</translation>
    </message>
    <message>
        <source>%1 cannot be undone: the recording&apos;s file system cannot lock files.</source>
        <translation>%1 cannot be undone: the recording&apos;s file system cannot lock files.</translation>
    </message>
    <message>
        <source>%1 cannot be undone: the recording cannot be locked: %2.</source>
        <translation>%1 cannot be undone: the recording cannot be locked: %2.</translation>
    </message>
    <message>
        <source>an edit or a checkpoint of it was cut short, and undoing it failed: %1.</source>
        <translation>an edit or a checkpoint of it was cut short, and undoing it failed: %1.</translation>
    </message>
    <message>
        <source>edits of it by another program were cut short %1 times in a row while it was opened; try again.</source>
        <translation>edits of it by another program were cut short %1 times in a row while it was opened; try again.</translation>
    </message>
    <message>
        <source>%1 could not be kept: it would belong to user %2, and in this sticky folder only a journal of the recording&apos;s owner counts.</source>
        <translation>%1 could not be kept: it would belong to user %2, and in this sticky folder only a journal of the recording&apos;s owner counts.</translation>
    </message>
    <message>
        <source>%1 could not be kept: the next open would not trust it.</source>
        <translation>%1 could not be kept: the next open would not trust it.</translation>
    </message>
    <message>
        <source>%1 could not be kept: a second name, %2, was made for it as it was made, so the next open would not trust it; with fs.protected_hardlinks = 1 only its owner may make one.</source>
        <translation>%1 could not be kept: a second name, %2, was made for it as it was made, so the next open would not trust it; with fs.protected_hardlinks = 1 only its owner may make one.</translation>
    </message>
    <message>
        <source>%1 could not be kept: a second name outside its folder was made for it as it was made, so the next open would not trust it; with fs.protected_hardlinks = 1 only its owner may make one.</source>
        <translation>%1 could not be kept: a second name outside its folder was made for it as it was made, so the next open would not trust it; with fs.protected_hardlinks = 1 only its owner may make one.</translation>
    </message>
    <message>
        <source>%1 could not be synced once it was cut (%2): the edit is in the recording, but a power cut may still undo it; the next open settles it.</source>
        <translation>%1 could not be synced once it was cut (%2): the edit is in the recording, but a power cut may still undo it; the next open settles it.</translation>
    </message>
    <message>
        <source>The edit could not be confirmed as saved: %1</source>
        <translation>The edit could not be confirmed as saved: %1</translation>
    </message>
    <message>
        <source>the recording changed since its values were shown; try again.</source>
        <translation>the recording changed since its values were shown; try again.</translation>
    </message>
    <message>
        <source>another file has taken the recording&apos;s name since its values were shown; try again.</source>
        <translation>another file has taken the recording&apos;s name since its values were shown; try again.</translation>
    </message>
    <message>
        <source>The recording would hold an attribute value larger than a recording may: %1.</source>
        <translation>The recording would hold an attribute value larger than a recording may: %1.</translation>
    </message>
    <message>
        <source>The recording would hold more attribute values than a recording may: %1.</source>
        <translation>The recording would hold more attribute values than a recording may: %1.</translation>
    </message>
    <message>
        <source>The recording would hold an attribute name and datatype larger than a recording may: %1.</source>
        <translation>The recording would hold an attribute name and datatype larger than a recording may: %1.</translation>
    </message>
    <message>
        <source>The recording would hold more attribute names and datatypes than a recording may: %1.</source>
        <translation>The recording would hold more attribute names and datatypes than a recording may: %1.</translation>
    </message>
    <message>
        <source>The recording would hold more attributes on one object than a recording may: %1.</source>
        <translation>The recording would hold more attributes on one object than a recording may: %1.</translation>
    </message>
    <message>
        <source>The edit would write more than one edit may: %1.</source>
        <translation>The edit would write more than one edit may: %1.</translation>
    </message>
    <message>
        <source>The attribute &quot;%1&quot; holds values of variable length or references, which this program neither changes nor removes.</source>
        <translation>The attribute &quot;%1&quot; holds values of variable length or references, which this program neither changes nor removes.</translation>
    </message>
    <message>
        <source>%1.</source>
        <translation>%1.</translation>
    </message>
    <message>
        <source>an edit or a checkpoint of it was cut short, and undoing it needs write access to it and its folder.</source>
        <translation>an edit or a checkpoint of it was cut short, and undoing it needs write access to it and its folder.</translation>
    </message>
    <message>
        <source>%1 is no journal of this program; it is left as it is.</source>
        <translation>%1 is no journal of this program; it is left as it is.</translation>
    </message>
    <message>
        <source>%1 is no journal of this program: it belongs to user %2, not to the recording&apos;s owner, in a sticky folder; it is left as it is.</source>
        <translation>%1 is no journal of this program: it belongs to user %2, not to the recording&apos;s owner, in a sticky folder; it is left as it is.</translation>
    </message>
    <message>
        <source>%1 is the journal of another recording of this name; it is left as it is.</source>
        <translation>%1 is the journal of another recording of this name; it is left as it is.</translation>
    </message>
    <message>
        <source>its folder %1 cannot be synced (its file system refuses it): edits are saved there without that, and a power cut during such a save may leave the recording half edited.</source>
        <translation>its folder %1 cannot be synced (its file system refuses it): edits are saved there without that, and a power cut during such a save may leave the recording half edited.</translation>
    </message>
</context>
<context>
    <name>VisualizationDialog</name>
    <message>
        <source>Auto-Start?</source>
        <translation>Auto-Start?</translation>
    </message>
    <message>
        <source>Visualization-Level:</source>
        <translation>Visualization-Level:</translation>
    </message>
    <message>
        <source>Visualization Options</source>
        <translation>Visualization Options</translation>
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
        <source>Reading the recording failed at entry %1.</source>
        <translation>Reading the recording failed at entry %1.</translation>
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
    <message>
        <source> Entries</source>
        <translation> Entries</translation>
    </message>
    <message>
        <source> Entries/s</source>
        <translation> Entries/s</translation>
    </message>
    <message>
        <source>Slow Targets (positive Velocity)</source>
        <translation>Slow Targets (positive Velocity)</translation>
    </message>
    <message>
        <source>Slow Targets (negative Velocity)</source>
        <translation>Slow Targets (negative Velocity)</translation>
    </message>
    <message>
        <source>Moving Targets (positive Velocity)</source>
        <translation>Moving Targets (positive Velocity)</translation>
    </message>
    <message>
        <source>Moving Targets (negative Velocity)</source>
        <translation>Moving Targets (negative Velocity)</translation>
    </message>
    <message>
        <source>Stop Collecting</source>
        <translation>Stop Collecting</translation>
    </message>
    <message numerus="yes">
        <source> %n Frames collected</source>
        <translation>
            <numerusform> %n Frame collected</numerusform>
            <numerusform> %n Frames collected</numerusform>
        </translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>Step</source>
        <translation>Step</translation>
    </message>
</context>
<context>
    <name>VisOptionsDialog</name>
    <message>
        <source>Visualization Options</source>
        <translation>Visualization Options</translation>
    </message>
    <message>
        <source>Current Config:</source>
        <translation>Current Config:</translation>
    </message>
    <message>
        <source>Path:</source>
        <translation>Path:</translation>
    </message>
    <message>
        <source>Map:</source>
        <translation>Map:</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>Scale (m/px):</source>
        <translation>Scale (m/px):</translation>
    </message>
    <message>
        <source>Scale Settings:</source>
        <translation>Scale Settings:</translation>
    </message>
    <message>
        <source>Coordinates (Lat and Lng):</source>
        <translation>Coordinates (Lat and Lng):</translation>
    </message>
    <message>
        <source>Zoom-Level:</source>
        <translation>Zoom-Level:</translation>
    </message>
    <message>
        <source>Radar-Position (x and y):</source>
        <translation>Radar-Position (x and y):</translation>
    </message>
    <message>
        <source>Radar-Orientation (°):</source>
        <translation>Radar-Orientation (°):</translation>
    </message>
    <message>
        <source>X-Range (m):</source>
        <translation>X-Range (m):</translation>
    </message>
    <message>
        <source>Y-Range (m):</source>
        <translation>Y-Range (m):</translation>
    </message>
    <message>
        <source>Velocity-Threshold (m/s):</source>
        <translation>Velocity-Threshold (m/s):</translation>
    </message>
    <message>
        <source>Hide slow targets?</source>
        <translation>Hide slow targets?</translation>
    </message>
    <message>
        <source>Target-Size:</source>
        <translation>Target-Size:</translation>
    </message>
    <message>
        <source>Colors:</source>
        <translation>Colors:</translation>
    </message>
    <message>
        <source>Positive Velocities</source>
        <translation>Positive Velocities</translation>
    </message>
    <message>
        <source>Negative Velocities</source>
        <translation>Negative Velocities</translation>
    </message>
    <message>
        <source>|Vel| &gt;= Threshold:</source>
        <translation>|Vel| &gt;= Threshold:</translation>
    </message>
    <message>
        <source>|Vel| &lt; Threshold:</source>
        <translation>|Vel| &lt; Threshold:</translation>
    </message>
    <message>
        <source>Show Areas:</source>
        <translation>Show Areas:</translation>
    </message>
    <message>
        <source>Object-Symbol (Color, Shape):</source>
        <translation>Object-Symbol (Color, Shape):</translation>
    </message>
    <message>
        <source>Track-Line (Color, Width):</source>
        <translation>Track-Line (Color, Width):</translation>
    </message>
    <message>
        <source>Detections (Color, Fill):</source>
        <translation>Detections (Color, Fill):</translation>
    </message>
    <message>
        <source>%1 must be greater than 0.</source>
        <translation>%1 must be greater than 0.</translation>
    </message>
    <message>
        <source>%1 must lie between %2 and %3.</source>
        <translation>%1 must lie between %2 and %3.</translation>
    </message>
    <message>
        <source>The options could not be saved to %1.</source>
        <translation>The options could not be saved to %1.</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>DarkRed</source>
        <translation>DarkRed</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>DarkGreen</source>
        <translation>DarkGreen</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>DarkBlue</source>
        <translation>DarkBlue</translation>
    </message>
    <message>
        <source>Cyan</source>
        <translation>Cyan</translation>
    </message>
    <message>
        <source>DarkCyan</source>
        <translation>DarkCyan</translation>
    </message>
    <message>
        <source>Magenta</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>DarkMagenta</source>
        <translation>DarkMagenta</translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>DarkYellow</source>
        <translation>DarkYellow</translation>
    </message>
    <message>
        <source>LightGray</source>
        <translation>LightGray</translation>
    </message>
    <message>
        <source>Gray</source>
        <translation>Gray</translation>
    </message>
    <message>
        <source>DarkGray</source>
        <translation>DarkGray</translation>
    </message>
    <message>
        <source>Black</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>Filled</source>
        <translation>Filled</translation>
    </message>
    <message>
        <source>Outline</source>
        <translation>Outline</translation>
    </message>
    <message>
        <source>Cross</source>
        <translation>Cross</translation>
    </message>
    <message>
        <source>Plus</source>
        <translation>Plus</translation>
    </message>
    <message>
        <source>Square</source>
        <translation>Square</translation>
    </message>
    <message>
        <source>Diamond</source>
        <translation>Diamond</translation>
    </message>
    <message>
        <source>Star</source>
        <translation>Star</translation>
    </message>
    <message>
        <source>Triangle</source>
        <translation>Triangle</translation>
    </message>
    <message>
        <source>TriangleInverted</source>
        <translation>TriangleInverted</translation>
    </message>
    <message>
        <source>The folder %1 does not exist.</source>
        <translation>The folder %1 does not exist.</translation>
    </message>
    <message>
        <source>Create Directory</source>
        <translation>Create Directory</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Use Config</source>
        <translation>Use Config</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplicate</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>%1 is not a plain name in this folder.</source>
        <translation>%1 is not a plain name in this folder.</translation>
    </message>
    <message>
        <source>Directory already exists.</source>
        <translation>Directory already exists.</translation>
    </message>
    <message>
        <source>Rename File</source>
        <translation>Rename File</translation>
    </message>
    <message>
        <source>Rename Directory</source>
        <translation>Rename Directory</translation>
    </message>
    <message>
        <source>New name: </source>
        <translation>New name: </translation>
    </message>
    <message>
        <source>File already exists.</source>
        <translation>File already exists.</translation>
    </message>
    <message>
        <source>Renaming failed.</source>
        <translation>Renaming failed.</translation>
    </message>
    <message>
        <source>Delete File</source>
        <translation>Delete File</translation>
    </message>
    <message>
        <source>Do you really want to delete %1?</source>
        <translation>Do you really want to delete %1?</translation>
    </message>
    <message>
        <source>Delete failed.</source>
        <translation>Delete failed.</translation>
    </message>
    <message>
        <source>Writing %1 failed.</source>
        <translation>Writing %1 failed.</translation>
    </message>
    <message>
        <source>The option set %1 cannot be read.</source>
        <translation>The option set %1 cannot be read.</translation>
    </message>
    <message>
        <source>Select map</source>
        <translation>Select map</translation>
    </message>
    <message>
        <source>Map Options</source>
        <translation>Map Options</translation>
    </message>
    <message>
        <source>Target Options</source>
        <translation>Target Options</translation>
    </message>
    <message>
        <source>Tracker Options</source>
        <translation>Tracker Options</translation>
    </message>
</context>
<context>
    <name>HdfUpdater</name>
    <message>
        <source>it is being written.</source>
        <translation>it is being written.</translation>
    </message>
    <message>
        <source>an edit of it is being saved.</source>
        <translation>an edit of it is being saved.</translation>
    </message>
    <message>
        <source>it couldn&apos;t be opened.</source>
        <translation>it couldn&apos;t be opened.</translation>
    </message>
    <message>
        <source>it holds no %1 this program reads, so it is read as format 1, and its raw data is not stored as format 1 stores it.</source>
        <translation>it holds no %1 this program reads, so it is read as format 1, and its raw data is not stored as format 1 stores it.</translation>
    </message>
    <message>
        <source>its raw data cannot be read as format %1 stores it.</source>
        <translation>its raw data cannot be read as format %1 stores it.</translation>
    </message>
    <message>
        <source>its N, NrChn and Mult describe no frame this program reads.</source>
        <translation>its N, NrChn and Mult describe no frame this program reads.</translation>
    </message>
    <message>
        <source>its raw frames are larger, or more, than a recording holds.</source>
        <translation>its raw frames are larger, or more, than a recording holds.</translation>
    </message>
    <message>
        <source>its camera stream &quot;%1&quot; cannot be read.</source>
        <translation>its camera stream &quot;%1&quot; cannot be read.</translation>
    </message>
    <message>
        <source>this program ran short of memory for it.</source>
        <translation>this program ran short of memory for it.</translation>
    </message>
    <message>
        <source>the new name is not a plain name.</source>
        <translation>the new name is not a plain name.</translation>
    </message>
    <message>
        <source>a file of the new name is there.</source>
        <translation>a file of the new name is there.</translation>
    </message>
    <message>
        <source>the new recording couldn&apos;t be created.</source>
        <translation>the new recording couldn&apos;t be created.</translation>
    </message>
    <message>
        <source>its raw data couldn&apos;t be read from frame %1 on.</source>
        <translation>its raw data couldn&apos;t be read from frame %1 on.</translation>
    </message>
    <message>
        <source>its camera stream &quot;%1&quot; couldn&apos;t be read from frame %2 on.</source>
        <translation>its camera stream &quot;%1&quot; couldn&apos;t be read from frame %2 on.</translation>
    </message>
    <message>
        <source>its stored result &quot;%1&quot; couldn&apos;t be read from frame %2 on.</source>
        <translation>its stored result &quot;%1&quot; couldn&apos;t be read from frame %2 on.</translation>
    </message>
    <message>
        <source>its raw data ended at frame %1 of %2.</source>
        <translation>its raw data ended at frame %1 of %2.</translation>
    </message>
    <message>
        <source>its camera stream &quot;%1&quot; ended at frame %2 of %3.</source>
        <translation>its camera stream &quot;%1&quot; ended at frame %2 of %3.</translation>
    </message>
    <message>
        <source>its stored result &quot;%1&quot; ended at frame %2 of %3.</source>
        <translation>its stored result &quot;%1&quot; ended at frame %2 of %3.</translation>
    </message>
    <message>
        <source>the new recording did not take all of it.</source>
        <translation>the new recording did not take all of it.</translation>
    </message>
    <message>
        <source>The recording couldn&apos;t be converted: %1</source>
        <translation>The recording couldn&apos;t be converted: %1</translation>
    </message>
</context>
<context>
    <name>HdfTrees</name>
    <message>
        <source>a structure that no writer writes</source>
        <translation>a structure that no writer writes</translation>
    </message>
    <message>
        <source>a structure this program ran short of memory for</source>
        <translation>a structure this program ran short of memory for</translation>
    </message>
    <message>
        <source>more structures than any recording holds</source>
        <translation>more structures than any recording holds</translation>
    </message>
    <message>
        <source>more structures than a recording may keep</source>
        <translation>more structures than a recording may keep</translation>
    </message>
    <message>
        <source>%1 at %2 reached twice</source>
        <translation>%1 at %2 reached twice</translation>
    </message>
    <message>
        <source>%1 outside the file</source>
        <translation>%1 outside the file</translation>
    </message>
    <message>
        <source>an object header</source>
        <translation>an object header</translation>
    </message>
    <message>
        <source>a group node</source>
        <translation>a group node</translation>
    </message>
    <message>
        <source>a symbol node</source>
        <translation>a symbol node</translation>
    </message>
    <message>
        <source>a local heap</source>
        <translation>a local heap</translation>
    </message>
    <message>
        <source>a B-tree header</source>
        <translation>a B-tree header</translation>
    </message>
    <message>
        <source>a B-tree node</source>
        <translation>a B-tree node</translation>
    </message>
    <message>
        <source>a chunk index node</source>
        <translation>a chunk index node</translation>
    </message>
    <message>
        <source>a heap header</source>
        <translation>a heap header</translation>
    </message>
    <message>
        <source>a huge heap object</source>
        <translation>a huge heap object</translation>
    </message>
    <message>
        <source>a heap block</source>
        <translation>a heap block</translation>
    </message>
    <message>
        <source>the superblock extension</source>
        <translation>the superblock extension</translation>
    </message>
    <message>
        <source>not a regular file</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>no superblock</source>
        <translation>no superblock</translation>
    </message>
    <message>
        <source>a superblock cut short</source>
        <translation>a superblock cut short</translation>
    </message>
    <message>
        <source>a superblock that no writer of recordings writes</source>
        <translation>a superblock that no writer of recordings writes</translation>
    </message>
    <message>
        <source>a superblock of an unknown version</source>
        <translation>a superblock of an unknown version</translation>
    </message>
    <message>
        <source>an end-of-file address beyond the file&apos;s end</source>
        <translation>an end-of-file address beyond the file&apos;s end</translation>
    </message>
    <message>
        <source>an end-of-file address within the superblock</source>
        <translation>an end-of-file address within the superblock</translation>
    </message>
    <message>
        <source>a superblock extension that is not whole</source>
        <translation>a superblock extension that is not whole</translation>
    </message>
    <message>
        <source>shared messages or driver information</source>
        <translation>shared messages or driver information</translation>
    </message>
    <message>
        <source>B-tree K values that no writer writes</source>
        <translation>B-tree K values that no writer writes</translation>
    </message>
    <message>
        <source>more links than any recording holds</source>
        <translation>more links than any recording holds</translation>
    </message>
    <message>
        <source>more attributes than any recording holds</source>
        <translation>more attributes than any recording holds</translation>
    </message>
    <message>
        <source>more objects than any recording holds</source>
        <translation>more objects than any recording holds</translation>
    </message>
    <message>
        <source>groups nested deeper than any recording&apos;s</source>
        <translation>groups nested deeper than any recording&apos;s</translation>
    </message>
    <message>
        <source>an object header block larger than any recording&apos;s</source>
        <translation>an object header block larger than any recording&apos;s</translation>
    </message>
    <message>
        <source>an object header that is not whole</source>
        <translation>an object header that is not whole</translation>
    </message>
    <message>
        <source>a message kept elsewhere</source>
        <translation>a message kept elsewhere</translation>
    </message>
    <message>
        <source>an attribute %1</source>
        <translation>an attribute %1</translation>
    </message>
    <message>
        <source>an attribute &quot;%1&quot; %2</source>
        <translation>an attribute &quot;%1&quot; %2</translation>
    </message>
    <message>
        <source>of a version no writer writes</source>
        <translation>of a version no writer writes</translation>
    </message>
    <message>
        <source>with a type or space kept elsewhere</source>
        <translation>with a type or space kept elsewhere</translation>
    </message>
    <message>
        <source>whose name does not end within its size</source>
        <translation>whose name does not end within its size</translation>
    </message>
    <message>
        <source>whose datatype %1</source>
        <translation>whose datatype %1</translation>
    </message>
    <message>
        <source>whose dataspace is not whole within its size</source>
        <translation>whose dataspace is not whole within its size</translation>
    </message>
    <message>
        <source>whose value is larger than its message</source>
        <translation>whose value is larger than its message</translation>
    </message>
    <message>
        <source>an attribute value larger than any recording&apos;s</source>
        <translation>an attribute value larger than any recording&apos;s</translation>
    </message>
    <message>
        <source>an attribute name and datatype larger than any recording&apos;s</source>
        <translation>an attribute name and datatype larger than any recording&apos;s</translation>
    </message>
    <message>
        <source>attribute values larger than any recording&apos;s</source>
        <translation>attribute values larger than any recording&apos;s</translation>
    </message>
    <message>
        <source>attribute names and datatypes larger than any recording&apos;s</source>
        <translation>attribute names and datatypes larger than any recording&apos;s</translation>
    </message>
    <message>
        <source>attribute values of one object larger than any recording&apos;s</source>
        <translation>attribute values of one object larger than any recording&apos;s</translation>
    </message>
    <message>
        <source>attribute names and datatypes of one object larger than any recording&apos;s</source>
        <translation>attribute names and datatypes of one object larger than any recording&apos;s</translation>
    </message>
    <message>
        <source>a datatype that %1</source>
        <translation>a datatype that %1</translation>
    </message>
    <message>
        <source>a datatype whose values are of variable length or references</source>
        <translation>a datatype whose values are of variable length or references</translation>
    </message>
    <message>
        <source>a symbol table that is not the one cached for it</source>
        <translation>a symbol table that is not the one cached for it</translation>
    </message>
    <message>
        <source>group nodes whose siblings are not neighbours</source>
        <translation>group nodes whose siblings are not neighbours</translation>
    </message>
    <message>
        <source>a group node that is not what its parent says</source>
        <translation>a group node that is not what its parent says</translation>
    </message>
    <message>
        <source>group keys out of order</source>
        <translation>group keys out of order</translation>
    </message>
    <message>
        <source>a short group node</source>
        <translation>a short group node</translation>
    </message>
    <message>
        <source>a symbol node that no writer writes</source>
        <translation>a symbol node that no writer writes</translation>
    </message>
    <message>
        <source>symbols out of order</source>
        <translation>symbols out of order</translation>
    </message>
    <message>
        <source>a soft link outside its heap</source>
        <translation>a soft link outside its heap</translation>
    </message>
    <message>
        <source>a local heap that is not whole</source>
        <translation>a local heap that is not whole</translation>
    </message>
    <message>
        <source>a local heap whose free list loops or leaves it</source>
        <translation>a local heap whose free list loops or leaves it</translation>
    </message>
    <message>
        <source>a local heap whose free list leaves it</source>
        <translation>a local heap whose free list leaves it</translation>
    </message>
    <message>
        <source>a link message that no writer writes</source>
        <translation>a link message that no writer writes</translation>
    </message>
    <message>
        <source>a link message that is not whole</source>
        <translation>a link message that is not whole</translation>
    </message>
    <message>
        <source>link or attribute information that no writer writes</source>
        <translation>link or attribute information that no writer writes</translation>
    </message>
    <message>
        <source>names without their heap</source>
        <translation>names without their heap</translation>
    </message>
    <message>
        <source>a heap of names that no writer writes</source>
        <translation>a heap of names that no writer writes</translation>
    </message>
    <message>
        <source>a heap header that no writer writes</source>
        <translation>a heap header that no writer writes</translation>
    </message>
    <message>
        <source>a huge heap object named twice</source>
        <translation>a huge heap object named twice</translation>
    </message>
    <message>
        <source>a heap block out of bounds</source>
        <translation>a heap block out of bounds</translation>
    </message>
    <message>
        <source>a heap block that is not where its parent says</source>
        <translation>a heap block that is not where its parent says</translation>
    </message>
    <message>
        <source>a heap block whose checksum fails</source>
        <translation>a heap block whose checksum fails</translation>
    </message>
    <message>
        <source>a heap ID of no huge object</source>
        <translation>a heap ID of no huge object</translation>
    </message>
    <message>
        <source>a heap ID of another heap</source>
        <translation>a heap ID of another heap</translation>
    </message>
    <message>
        <source>a heap ID longer than itself</source>
        <translation>a heap ID longer than itself</translation>
    </message>
    <message>
        <source>a heap ID outside the heap</source>
        <translation>a heap ID outside the heap</translation>
    </message>
    <message>
        <source>a B-tree header that no writer writes</source>
        <translation>a B-tree header that no writer writes</translation>
    </message>
    <message>
        <source>an empty B-tree with records</source>
        <translation>an empty B-tree with records</translation>
    </message>
    <message>
        <source>a B-tree node with more records than fit it</source>
        <translation>a B-tree node with more records than fit it</translation>
    </message>
    <message>
        <source>a B-tree node that is not what its parent says</source>
        <translation>a B-tree node that is not what its parent says</translation>
    </message>
    <message>
        <source>a B-tree record that names what is not there</source>
        <translation>a B-tree record that names what is not there</translation>
    </message>
    <message>
        <source>a B-tree child out of order</source>
        <translation>a B-tree child out of order</translation>
    </message>
    <message>
        <source>B-tree records that do not add up</source>
        <translation>B-tree records that do not add up</translation>
    </message>
    <message>
        <source>a layout that no writer writes</source>
        <translation>a layout that no writer writes</translation>
    </message>
    <message>
        <source>filters that no writer writes</source>
        <translation>filters that no writer writes</translation>
    </message>
    <message>
        <source>a file whose B-tree K no writer writes</source>
        <translation>a file whose B-tree K no writer writes</translation>
    </message>
    <message>
        <source>a chunk index with more chunks than the extent holds</source>
        <translation>a chunk index with more chunks than the extent holds</translation>
    </message>
    <message>
        <source>a chunk index with a chunk outside the file</source>
        <translation>a chunk index with a chunk outside the file</translation>
    </message>
    <message>
        <source>a chunk index with a chunk on a structure of the file</source>
        <translation>a chunk index with a chunk on a structure of the file</translation>
    </message>
    <message>
        <source>a chunk index with a short element</source>
        <translation>a chunk index with a short element</translation>
    </message>
    <message>
        <source>a chunk index with siblings that are not its neighbours</source>
        <translation>a chunk index with siblings that are not its neighbours</translation>
    </message>
    <message>
        <source>a chunk index with chunks outside the file</source>
        <translation>a chunk index with chunks outside the file</translation>
    </message>
    <message>
        <source>a chunk index with a node that is not what its parent says</source>
        <translation>a chunk index with a node that is not what its parent says</translation>
    </message>
    <message>
        <source>a chunk index with keys out of order</source>
        <translation>a chunk index with keys out of order</translation>
    </message>
    <message>
        <source>a chunk index with a leaf whose chunks are nodes</source>
        <translation>a chunk index with a leaf whose chunks are nodes</translation>
    </message>
    <message>
        <source>a chunk index with a chunk off the grid</source>
        <translation>a chunk index with a chunk off the grid</translation>
    </message>
    <message>
        <source>a chunk index with a chunk of another size than the header&apos;s</source>
        <translation>a chunk index with a chunk of another size than the header&apos;s</translation>
    </message>
    <message>
        <source>a chunk index with a short node</source>
        <translation>a chunk index with a short node</translation>
    </message>
    <message>
        <source>a chunk index with a single chunk that is not one</source>
        <translation>a chunk index with a single chunk that is not one</translation>
    </message>
    <message>
        <source>a chunk index with records of another size</source>
        <translation>a chunk index with records of another size</translation>
    </message>
    <message>
        <source>a chunk index with a block outside the file</source>
        <translation>a chunk index with a block outside the file</translation>
    </message>
    <message>
        <source>a chunk index with a block that is not where its index says</source>
        <translation>a chunk index with a block that is not where its index says</translation>
    </message>
    <message>
        <source>a chunk index with a page outside the file</source>
        <translation>a chunk index with a page outside the file</translation>
    </message>
    <message>
        <source>a chunk index with an array header that no writer writes</source>
        <translation>a chunk index with an array header that no writer writes</translation>
    </message>
    <message>
        <source>a chunk index with an index block that is not where its header says</source>
        <translation>a chunk index with an index block that is not where its header says</translation>
    </message>
    <message>
        <source>a chunk index with an index block that no writer writes</source>
        <translation>a chunk index with an index block that no writer writes</translation>
    </message>
    <message>
        <source>a chunk index with a super block that is not where its index says</source>
        <translation>a chunk index with a super block that is not where its index says</translation>
    </message>
    <message>
        <source>a chunk index with a short index block</source>
        <translation>a chunk index with a short index block</translation>
    </message>
    <message>
        <source>a chunk index with an array block that is not where its header says</source>
        <translation>a chunk index with an array block that is not where its header says</translation>
    </message>
    <message>
        <source>chunks it shares with another dataset</source>
        <translation>chunks it shares with another dataset</translation>
    </message>
    <message>
        <source>a chunk index it shares with another dataset</source>
        <translation>a chunk index it shares with another dataset</translation>
    </message>
</context>
<context>
    <name>HdfMessages</name>
    <message>
        <source>is not whole within its size</source>
        <translation>is not whole within its size</translation>
    </message>
    <message>
        <source>is of version 4, which HDF5 1.12 and newer write with libver=&apos;latest&apos; and the HDF5 library of this program cannot read</source>
        <translation>is of version 4, which HDF5 1.12 and newer write with libver=&apos;latest&apos; and the HDF5 library of this program cannot read</translation>
    </message>
    <message>
        <source>has a compound member outside its compound</source>
        <translation>has a compound member outside its compound</translation>
    </message>
    <message>
        <source>has a compound whose members overlap</source>
        <translation>has a compound whose members overlap</translation>
    </message>
    <message>
        <source>has a bit field outside its element</source>
        <translation>has a bit field outside its element</translation>
    </message>
    <message>
        <source>has floating-point fields that overlap</source>
        <translation>has floating-point fields that overlap</translation>
    </message>
    <message>
        <source>has a floating-point number of a normalisation the format reserves</source>
        <translation>has a floating-point number of a normalisation the format reserves</translation>
    </message>
    <message>
        <source>has an enumeration whose size is not its base type&apos;s</source>
        <translation>has an enumeration whose size is not its base type&apos;s</translation>
    </message>
    <message>
        <source>has an enumeration whose base type is not an integer</source>
        <translation>has an enumeration whose base type is not an integer</translation>
    </message>
    <message>
        <source>has an array whose size is not its count of elements&apos;</source>
        <translation>has an array whose size is not its count of elements&apos;</translation>
    </message>
    <message>
        <source>has a variable-length type whose size is not the 16 bytes of its reference into the heap</source>
        <translation>has a variable-length type whose size is not the 16 bytes of its reference into the heap</translation>
    </message>
    <message>
        <source>has a reference whose size is not its kind&apos;s</source>
        <translation>has a reference whose size is not its kind&apos;s</translation>
    </message>
    <message>
        <source>has a compound without members</source>
        <translation>has a compound without members</translation>
    </message>
    <message>
        <source>%1 (big-endian)</source>
        <translation>%1 (big-endian)</translation>
    </message>
    <message>
        <source>%1 whose value lies in bits %2 to %3</source>
        <translation>%1 whose value lies in bits %2 to %3</translation>
    </message>
    <message>
        <source>%1 whose value takes none of its bits</source>
        <translation>%1 whose value takes none of its bits</translation>
    </message>
    <message>
        <source>%1 padded with ones</source>
        <translation>%1 padded with ones</translation>
    </message>
    <message>
        <source>%1 with reserved flag bits set</source>
        <translation>%1 with reserved flag bits set</translation>
    </message>
    <message>
        <source>time</source>
        <translation>time</translation>
    </message>
    <message>
        <source>string</source>
        <translation>string</translation>
    </message>
    <message>
        <source>bitfield%1</source>
        <translation>bitfield%1</translation>
    </message>
    <message>
        <source>opaque</source>
        <translation>opaque</translation>
    </message>
    <message>
        <source>compound</source>
        <translation>compound</translation>
    </message>
    <message>
        <source>reference</source>
        <translation>reference</translation>
    </message>
    <message>
        <source>enum</source>
        <translation>enum</translation>
    </message>
    <message>
        <source>vlen</source>
        <translation>vlen</translation>
    </message>
    <message>
        <source>array</source>
        <translation>array</translation>
    </message>
</context>
<context>
    <name>ConfigurationBase</name>
    <message>
        <source>No CalData given.</source>
        <translation>No CalData given.</translation>
    </message>
    <message>
        <source>Not enough Parameters for Range Profile Computation.</source>
        <translation>Not enough Parameters for Range Profile Computation.</translation>
    </message>
    <message>
        <source>Not enough Parameters for Range Profile Computation. Missing parameter(s) is/are: %1.</source>
        <translation>Not enough Parameters for Range Profile Computation. Missing parameter(s) is/are: %1.</translation>
    </message>
    <message>
        <source>cMult != RP_Mult.</source>
        <translation>cMult != RP_Mult.</translation>
    </message>
    <message>
        <source>Data allocation failed.</source>
        <translation>Data allocation failed.</translation>
    </message>
    <message>
        <source>Np is not a multiple of RP_Mult.</source>
        <translation>Np is not a multiple of RP_Mult.</translation>
    </message>
    <message>
        <source>Not enough parameters for Range Doppler computation.</source>
        <translation>Not enough parameters for Range Doppler computation.</translation>
    </message>
    <message>
        <source>Not enough parameters for Range Doppler computation. Missing parameter(s) is/are: %1.</source>
        <translation>Not enough parameters for Range Doppler computation. Missing parameter(s) is/are: %1.</translation>
    </message>
    <message>
        <source>Parsing Parameters for Detection List Computation failed.</source>
        <translation>Parsing Parameters for Detection List Computation failed.</translation>
    </message>
    <message>
        <source>Initialization of Detection List failed.</source>
        <translation>Initialization of Detection List failed.</translation>
    </message>
    <message>
        <source>Dataset creation failed.</source>
        <translation>Dataset creation failed.</translation>
    </message>
    <message>
        <source>Parsing Parameters for Target Tracker failed.</source>
        <translation>Parsing Parameters for Target Tracker failed.</translation>
    </message>
    <message>
        <source>File couldn&apos;t be read.</source>
        <translation>File couldn&apos;t be read.</translation>
    </message>
    <message>
        <source>Invalid parameter for Range Profile computation: %1.</source>
        <translation>Invalid parameter for Range Profile computation: %1.</translation>
    </message>
    <message>
        <source>Invalid parameter for Range Doppler computation: %1.</source>
        <translation>Invalid parameter for Range Doppler computation: %1.</translation>
    </message>
    <message>
        <source>Invalid parameter for Detection List computation: %1.</source>
        <translation>Invalid parameter for Detection List computation: %1.</translation>
    </message>
    <message>
        <source>Invalid parameter for Target Tracker computation: %1.</source>
        <translation>Invalid parameter for Target Tracker computation: %1.</translation>
    </message>
    <message>
        <source>%1 must be at least %2 (is %3)</source>
        <translation>%1 must be at least %2 (is %3)</translation>
    </message>
    <message>
        <source>%1 must lie from %2 to %3 (is %4)</source>
        <translation>%1 must lie from %2 to %3 (is %4)</translation>
    </message>
    <message>
        <source>%1 is not a finite number</source>
        <translation>%1 is not a finite number</translation>
    </message>
    <message>
        <source>%1 is outside the single-precision range</source>
        <translation>%1 is outside the single-precision range</translation>
    </message>
    <message>
        <source>%1 must not be 0</source>
        <translation>%1 must not be 0</translation>
    </message>
    <message>
        <source>%1 must hold at least %2 elements, one per channel (holds %3)</source>
        <translation>%1 must hold at least %2 elements, one per channel (holds %3)</translation>
    </message>
    <message>
        <source>fStrt and fStop must differ</source>
        <translation>fStrt and fStop must differ</translation>
    </message>
    <message>
        <source>fs, fStrt, fStop and TRampUp give no usable range step</source>
        <translation>fs, fStrt, fStop and TRampUp give no usable range step</translation>
    </message>
    <message>
        <source>fStrt, fStop and Tp give no usable velocity step</source>
        <translation>fStrt, fStop and Tp give no usable velocity step</translation>
    </message>
    <message>
        <source>%1 holds %2 elements but %3 data bytes</source>
        <translation>%1 holds %2 elements but %3 data bytes</translation>
    </message>
    <message>
        <source>NrChn (%1) must not exceed Ang_NFFT (%2)</source>
        <translation>NrChn (%1) must not exceed Ang_NFFT (%2)</translation>
    </message>
    <message>
        <source>the range axis has fewer than 2 bins (%1)</source>
        <translation>the range axis has fewer than 2 bins (%1)</translation>
    </message>
    <message>
        <source>the velocity axis has fewer than 2 bins (%1)</source>
        <translation>the velocity axis has fewer than 2 bins (%1)</translation>
    </message>
    <message>
        <source>the velocity window from Thres_VelMin to Thres_VelMax lies outside the velocity axis</source>
        <translation>the velocity window from Thres_VelMin to Thres_VelMax lies outside the velocity axis</translation>
    </message>
    <message>
        <source>A raw frame of %1 bytes is too large</source>
        <translation>A raw frame of %1 bytes is too large</translation>
    </message>
    <message>
        <source>A range-profile frame of %1 bytes is too large</source>
        <translation>A range-profile frame of %1 bytes is too large</translation>
    </message>
    <message>
        <source>The range FFT input of %1 bytes is too large</source>
        <translation>The range FFT input of %1 bytes is too large</translation>
    </message>
    <message>
        <source>A range-Doppler map of %1 bytes is too large</source>
        <translation>A range-Doppler map of %1 bytes is too large</translation>
    </message>
    <message>
        <source>A range-Doppler input block of %1 bytes is too large</source>
        <translation>A range-Doppler input block of %1 bytes is too large</translation>
    </message>
    <message>
        <source>The angle FFT of %1 bytes is too large</source>
        <translation>The angle FFT of %1 bytes is too large</translation>
    </message>
    <message>
        <source>A detection-list frame of %1 bytes is too large</source>
        <translation>A detection-list frame of %1 bytes is too large</translation>
    </message>
    <message>
        <source>A target-tracker frame of %1 bytes is too large</source>
        <translation>A target-tracker frame of %1 bytes is too large</translation>
    </message>
    <message>
        <source>%1 must be at least %2</source>
        <translation>%1 must be at least %2</translation>
    </message>
    <message>
        <source>%1 must be a finite number</source>
        <translation>%1 must be a finite number</translation>
    </message>
    <message>
        <source>%1 must be a finite number other than 0</source>
        <translation>%1 must be a finite number other than 0</translation>
    </message>
    <message>
        <source>%1 must be a finite number within the single-precision range</source>
        <translation>%1 must be a finite number within the single-precision range</translation>
    </message>
    <message>
        <source>%1 must lie from %2 to %3</source>
        <translation>%1 must lie from %2 to %3</translation>
    </message>
    <message>
        <source>%1 must hold at least %2 elements, one per channel</source>
        <translation>%1 must hold at least %2 elements, one per channel</translation>
    </message>
</context>
<context>
    <name>HdfReader</name>
    <message>
        <source>Initializing Range Profile failed.</source>
        <translation>Initializing Range Profile failed.</translation>
    </message>
    <message>
        <source>Initializing Range-Doppler map failed.</source>
        <translation>Initializing Range-Doppler map failed.</translation>
    </message>
    <message>
        <source>Initializing Detection List failed.</source>
        <translation>Initializing Detection List failed.</translation>
    </message>
    <message>
        <source>Initializing Target Tracker failed.</source>
        <translation>Initializing Target Tracker failed.</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>Stored frames do not match the recording&apos;s computation parameters.</source>
        <translation>Stored frames do not match the recording&apos;s computation parameters.</translation>
    </message>
    <message>
        <source>Initializing RP failed.</source>
        <translation>Initializing RP failed.</translation>
    </message>
    <message>
        <source>Initializing RD failed.</source>
        <translation>Initializing RD failed.</translation>
    </message>
    <message>
        <source>Allocating RD data failed.</source>
        <translation>Allocating RD data failed.</translation>
    </message>
    <message>
        <source>Initializing DL failed.</source>
        <translation>Initializing DL failed.</translation>
    </message>
    <message>
        <source>Allocating DL data failed.</source>
        <translation>Allocating DL data failed.</translation>
    </message>
    <message>
        <source>No tracker output given.</source>
        <translation>No tracker output given.</translation>
    </message>
    <message>
        <source>Initializing TT datafailed.</source>
        <translation>Initializing TT datafailed.</translation>
    </message>
</context>
<context>
    <name>WindowNumbers</name>
    <message>
        <source>%1 or %2</source>
        <translation>%1 or %2</translation>
    </message>
    <message>
        <source>a whole number from %1 to %2, written as %3</source>
        <translation>a whole number from %1 to %2, written as %3</translation>
    </message>
    <message>
        <source>a finite decimal number from %1 to %2, written as %3</source>
        <translation>a finite decimal number from %1 to %2, written as %3</translation>
    </message>
    <message>
        <source>a finite decimal number, written as %1</source>
        <translation>a finite decimal number, written as %1</translation>
    </message>
    <message>
        <source>%1 takes %2: the field is empty.</source>
        <translation>%1 takes %2: the field is empty.</translation>
    </message>
    <message>
        <source>%1 takes %2: &quot;%3&quot; is not such a value.</source>
        <translation>%1 takes %2: &quot;%3&quot; is not such a value.</translation>
    </message>
</context>
</TS>
