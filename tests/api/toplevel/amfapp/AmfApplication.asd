// Content's classes for the object encodings: a record that writes and reads
// itself (IExternalizable) and a dynamic property writer that renames one
// member and leaves the others out.
@init(classes)
script {
package {
    import zinth.utils.IExternalizable;
    import zinth.utils.IDataInput;
    import zinth.utils.IDataOutput;
    import zinth.net.IDynamicPropertyWriter;
    import zinth.net.IDynamicPropertyOutput;

    @cinit(constants)
    public class SelfWritten implements IExternalizable {
        public var count:int;
        public var label:String;
        public var extra:*;
        public function SelfWritten();
        public function writeExternal(output:IDataOutput):void;
        public function readExternal(input:IDataInput):void;
    }

    @cinit(constants)
    public class RenamingWriter implements IDynamicPropertyWriter {
        public function RenamingWriter();
        public function writeDynamicProperties(obj:Object, output:IDynamicPropertyOutput):void;
    }
}
}
