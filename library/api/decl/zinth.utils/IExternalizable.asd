@init(classes)
script {
package zinth.utils {
    @index(25) @cinit(constants)
    public interface IExternalizable {
        @inum(42) function writeExternal(output:IDataOutput):void;
        @inum(43) function readExternal(input:IDataInput):void;
    }
}
}
