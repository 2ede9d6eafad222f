// The JavaScript helper source the player offers its host once
// (ExternalInterface::sendHelperScript). It defines the global functions
// __zinth__escapeXML, __zinth__toXML, __zinth__arrayToXML,
// __zinth__objectToXML and __zinth__argumentsToXML, which turn host values
// into the XML value format the ExternalInterface class reads:
//
//   string     <string>escaped text</string>      undefined  <undefined/>
//   number     <number>JavaScript text</number>   null       <null/>
//   boolean    <true/> or <false/>                 date       <date>ms since 1970</date>
//   array      <array><property id="i">value</property>...</array>
//   object     <object><property id="name">value</property>...</object>
//   anything else (functions)  <null/>
//   arguments  <arguments>values from a start index</arguments>
//
// Property ids are escaped like strings (an XML reader gives back the same
// name), and a value already on the path being written (a cycle) is written
// as <null/>. The player itself never runs or parses the source.
#pragma once

extern const char kExternalInterfaceHelperScript[];
