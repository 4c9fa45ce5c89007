// The collaboration parts of the `equipe` screen, given the owner-side state held by the shell.
import type { ComponentChildren } from 'preact';
import { useState } from 'preact/hooks';
import type { OwnerCollab } from './useOwnerCollab';
import { CodeCheckForm, InvitationBlock, ServerCard } from './OwnerCards';
import { PRODUCT_NAME } from '../domain/product';
import { shareableInvitation } from './invitationText';

export interface EquipeCollabProps {
  collab: OwnerCollab;
  /** Full name of the signed-in owner, quoted in the invitation message. */
  ownerName: string;
}

export function CollabServerSection(props: EquipeCollabProps & { onMessage: (t: string) => void; children: ComponentChildren }) {
  const { collab } = props;
  const [busy, setBusy] = useState(false);
  const toggle = async () => {
    if (busy) return;
    setBusy(true);
    try {
      props.onMessage(await collab.toggle());
    } finally {
      setBusy(false);
    }
  };
  return (
    <ServerCard status={collab.status} busy={busy} onToggle={toggle} onRevoke={async (s) => props.onMessage(await collab.revoke(s))}>
      {props.children}
    </ServerCard>
  );
}

export function CollabInvitationSection(props: EquipeCollabProps & { networkName: string; onMessage: (t: string) => void }) {
  const { collab } = props;
  return (
    <>
      {collab.current && (
        <InvitationBlock
          invitation={collab.current}
          shareable={shareableInvitation(collab.current, collab.status)}
          productName={PRODUCT_NAME}
          networkName={props.networkName}
          ownerName={props.ownerName}
          onMessage={props.onMessage}
        />
      )}
      <CodeCheckForm onValidate={collab.validateCode} onMessage={props.onMessage} />
    </>
  );
}
