@include("api/xml/XMLParserObject.h");
// The legacy document tree: nodes are plain script objects with slots, linked
// by parent, child and sibling references; a document is the root node that
// parseXML fills from the tokens of the internal XMLParser.
@init(classes)
script {
package zinth.xml {
    [native(cls="XMLNodeClass", instance="ScriptObject", methods="auto")]
    @index(136)
    public class XMLNode {
        public function XMLNode(type:uint, value:String);
        public var nodeType:uint;
        public var previousSibling:XMLNode;
        public var nextSibling:XMLNode;
        public var parentNode:XMLNode;
        public var firstChild:XMLNode;
        public var lastChild:XMLNode;
        private var _childNodes:Array;
        private var _attributes:Object;
        public var nodeName:String;
        public var nodeValue:String;

        private function init(type:uint, value:String):void;
        public function get childNodes():Array;
        public function get attributes():Object;
        public function set attributes(value:Object):void;
        public function hasChildNodes():Boolean;
        public function appendChild(node:XMLNode):void;
        public function insertBefore(node:XMLNode, before:XMLNode):void;
        public function removeNode():void;
        public function cloneNode(deep:Boolean):XMLNode;
        public function toString():String;
        public function getNamespaceForPrefix(prefix:String):String;
        public function getPrefixForNamespace(ns:String):String;
        public function get localName():String;
        public function get prefix():String;
        public function get namespaceURI():String;
        private static native function escapeXML(value:String):String;
    }

    @index(317) @cinit(constants)
    public class XMLDocument extends XMLNode {
        public function XMLDocument(source:String = null);
        public var xmlDecl:Object = null;
        public var docTypeDecl:Object = null;
        public var idMap:Object;
        public var ignoreWhite:Boolean = false;
        private static const kNoError:int = 0;
        private static const kEndOfDocument:int = -1;
        private static const kUnterminatedCdata:int = -2;
        private static const kUnterminatedXmlDeclaration:int = -3;
        private static const kUnterminatedDoctypeDeclaration:int = -4;
        private static const kUnterminatedComment:int = -5;
        private static const kMalformedElement:int = -6;
        private static const kOutOfMemory:int = -7;
        private static const kUnterminatedAttributeValue:int = -8;
        private static const kUnterminatedElement:int = -9;
        private static const kElementNeverBegun:int = -10;

        public function createElement(name:String):XMLNode;
        public function createTextNode(text:String):XMLNode;
        public function parseXML(source:String):void;
        override public function toString():String;
    }
}
}
